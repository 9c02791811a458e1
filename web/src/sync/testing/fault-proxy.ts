import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

/** Which item route a fault lies in wait for: the batch send or the pull of changes. */
export type FaultRoute = "batch" | "pull";

/**
 * What happens to the next request on the route. "5xx": the server answers 503 without touching it.
 * "drop": the server handles it and the reply is lost. "late": the device sees the exchange fail at
 * once, as after its time-out, and the server handles the request only when the proxy is released.
 * "slow": the request waits, unhandled and unanswered, until the proxy is released.
 */
export type FaultKind = "5xx" | "drop" | "late" | "slow";

export interface Fault {
  route: FaultRoute;
  kind: FaultKind;
}

/**
 * One exchange on an item route as the server saw it: what was asked, what it answered (null when it
 * never got the request), and whether the answer reached the device.
 */
export interface Exchange {
  route: FaultRoute;
  path: string;
  body: string;
  fault: FaultKind | null;
  answer: { status: number; text: string } | null;
  delivered: boolean;
}

interface HeldRequest {
  route: FaultRoute | null;
  fault: FaultKind | null;
  method: string;
  path: string;
  headers: Record<string, string>;
  body: Buffer;
  /** Where the reply goes; null when the device already gave up on it. */
  reply: ServerResponse | null;
}

const BATCH_PATH = /^\/v1\/workspaces\/[^/]+\/items\/batch$/;
const PULL_PATH = /^\/v1\/workspaces\/[^/]+\/items$/;

function routeOf(method: string, pathname: string): FaultRoute | null {
  if (method === "POST" && BATCH_PATH.test(pathname)) return "batch";
  if (method === "GET" && PULL_PATH.test(pathname)) return "pull";
  return null;
}

async function readBody(request: IncomingMessage): Promise<Buffer> {
  const chunks: Buffer[] = [];
  for await (const chunk of request) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks);
}

/**
 * One device's network: a loopback HTTP server in front of the real one that passes every request on,
 * except on the item routes, where it plays the faults armed for them, one request each, or refuses
 * everything while offline. Sign-in and token refreshes always pass, as a network that is down for
 * the sync only would let them.
 */
export class FaultProxy {
  /** Set while the item routes are unreachable. */
  offline = false;
  /** The faults that met a request, in order, as "late batch". */
  readonly injected: string[] = [];
  private armed: Fault[] = [];
  private held: HeldRequest[] = [];

  private constructor(
    private readonly server: Server,
    private readonly target: string,
    readonly origin: string,
    private readonly observe: (exchange: Exchange) => void,
  ) {}

  /** A proxy in front of `target`; `observe` hears of every exchange on the item routes once it ends. */
  static async start(target: string, observe: (exchange: Exchange) => void = () => undefined): Promise<FaultProxy> {
    let proxy: FaultProxy | null = null;
    const server = createServer((request, reply) => void proxy!.handle(request, reply));
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    proxy = new FaultProxy(server, target, `http://127.0.0.1:${(server.address() as AddressInfo).port}`, observe);
    return proxy;
  }

  arm(fault: Fault): void {
    this.armed.push(fault);
  }

  /** Hands the held requests to the server in the order they came; a device still waiting gets its reply. */
  async release(): Promise<void> {
    const held = this.held;
    this.held = [];
    for (const request of held) await this.forward(request);
  }

  /** The network healed: no fault waits, nothing is held back. */
  async heal(): Promise<void> {
    this.offline = false;
    this.armed = [];
    await this.release();
  }

  async close(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
  }

  private async handle(request: IncomingMessage, reply: ServerResponse): Promise<void> {
    const method = request.method ?? "GET";
    const url = new URL(request.url ?? "/", this.target);
    const route = routeOf(method, url.pathname);
    if (route !== null && this.offline) {
      request.socket.destroy();
      return;
    }
    const headers: Record<string, string> = {};
    for (const [name, value] of Object.entries(request.headers)) {
      if (typeof value === "string" && !["host", "connection", "content-length"].includes(name)) headers[name] = value;
    }
    const body = await readBody(request);
    const index = route === null ? -1 : this.armed.findIndex((fault) => fault.route === route);
    const fault = index === -1 ? null : this.armed.splice(index, 1)[0]!;
    const held: HeldRequest = { route, fault: fault?.kind ?? null, method, path: `${url.pathname}${url.search}`, headers, body, reply };
    if (fault) this.injected.push(`${fault.kind} ${fault.route}`);
    switch (fault?.kind) {
      case "5xx":
        send(reply, { status: 503, text: JSON.stringify({ error: { code: "SERVER_ERROR", message: "The server could not handle the request." } }) });
        this.observe({ route: fault.route, path: held.path, body: body.toString(), fault: "5xx", answer: null, delivered: true });
        return;
      case "drop":
        await this.forward({ ...held, reply: null });
        request.socket.destroy();
        return;
      case "late":
        request.socket.destroy();
        this.held.push({ ...held, reply: null });
        return;
      case "slow":
        this.held.push(held);
        return;
      default:
        await this.forward(held);
    }
  }

  private async forward(request: HeldRequest): Promise<void> {
    const hasBody = request.method !== "GET" && request.method !== "HEAD";
    let answer: { status: number; text: string };
    try {
      const response = await fetch(`${this.target}${request.path}`, {
        method: request.method,
        headers: request.headers,
        body: hasBody ? new Uint8Array(request.body) : undefined,
      });
      answer = { status: response.status, text: await response.text() };
    } catch {
      request.reply?.socket?.destroy();
      return;
    }
    const delivered = request.reply !== null && !request.reply.socket?.destroyed;
    if (delivered) send(request.reply!, answer);
    if (request.route !== null) this.observe({ route: request.route, path: request.path, body: request.body.toString(), fault: request.fault, answer, delivered });
  }
}

function send(reply: ServerResponse, { status, text }: { status: number; text: string }): void {
  // A fresh connection per exchange, so that a connection the proxy cut is never reused.
  reply.writeHead(status, { "content-type": "application/json", connection: "close" });
  reply.end(text);
}
