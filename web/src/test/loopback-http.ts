// A real HTTP server on a free loopback port, and a sender that speaks the wire records to it over
// real sockets, for tests that run where the host's engine is not.
import type { HttpRequestSpec, HttpSendResult } from "@velorn/shared";
import { createServer, request as httpRequest, type IncomingMessage, type Server } from "node:http";

export interface SeenRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: string;
}

export interface Reply {
  status: number;
  headers?: Record<string, string | string[]>;
  body?: string | Buffer;
}

export type Route = (request: SeenRequest) => Reply | Promise<Reply>;

export class LoopbackServer {
  readonly seen: SeenRequest[] = [];
  origin = "";
  private server: Server | null = null;

  constructor(public route: Route = () => ({ status: 200, body: "ok" })) {}

  async start(): Promise<this> {
    this.server = createServer((incoming: IncomingMessage, outgoing) => {
      const chunks: Buffer[] = [];
      incoming.on("data", (chunk: Buffer) => chunks.push(chunk));
      incoming.on("end", async () => {
        const seen: SeenRequest = {
          method: incoming.method ?? "",
          url: incoming.url ?? "",
          headers: Object.fromEntries(Object.entries(incoming.headers).map(([name, value]) => [name, String(value)])),
          body: Buffer.concat(chunks).toString("utf8"),
        };
        this.seen.push(seen);
        const reply = await this.route(seen);
        outgoing.writeHead(reply.status, reply.headers ?? {});
        outgoing.end(reply.body ?? "");
      });
    });
    await new Promise<void>((resolve) => this.server!.listen(0, "127.0.0.1", resolve));
    const address = this.server.address();
    this.origin = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
    return this;
  }

  close(): Promise<void> {
    return new Promise((resolve) => (this.server ? this.server.close(() => resolve()) : resolve()));
  }
}

function bodyOf(spec: HttpRequestSpec): string | undefined {
  switch (spec.body.kind) {
    case "text":
      return spec.body.text;
    case "urlencoded":
      return new URLSearchParams(spec.body.fields.map((field): [string, string] => [field.name, field.value])).toString();
    case "none":
      return undefined;
    default:
      throw new Error(`the loopback sender does not send ${spec.body.kind} bodies`);
  }
}

/** Sends one wire request as the engine would answer it: transport failures are results. */
export function loopbackSend(spec: HttpRequestSpec): Promise<HttpSendResult> {
  const started = performance.now();
  return new Promise((resolve) => {
    let url: URL;
    try {
      url = new URL(spec.url);
    } catch {
      resolve({ ok: false, error: { kind: "invalid_url", message: `Invalid URL: ${spec.url}` } });
      return;
    }
    // Taken before the connection opens: a body this sender can't send must leave no socket behind
    // for the server's close to wait on.
    const body = bodyOf(spec);
    // Raw header lists keep their order and repeats, but then Host is the sender's to add.
    const headers = spec.headers.some((header) => header.name.toLowerCase() === "host")
      ? spec.headers
      : [{ name: "Host", value: url.host }, ...spec.headers];
    const outgoing = httpRequest(
      url,
      { method: spec.method, headers: headers.map((header) => [header.name, header.value]).flat(), timeout: spec.timeoutMs },
      (incoming) => {
        const ttfb = performance.now() - started;
        const chunks: Buffer[] = [];
        incoming.on("data", (chunk: Buffer) => chunks.push(chunk));
        incoming.on("end", () => {
          const body = Buffer.concat(chunks);
          const headers: Array<{ name: string; value: string }> = [];
          for (let index = 0; index < incoming.rawHeaders.length; index += 2) {
            headers.push({ name: incoming.rawHeaders[index]!, value: incoming.rawHeaders[index + 1]! });
          }
          resolve({
            ok: true,
            response: {
              status: incoming.statusCode ?? 0,
              statusText: incoming.statusMessage ?? "",
              httpVersion: `HTTP/${incoming.httpVersion}`,
              headers,
              bodyBase64: body.toString("base64"),
              bodySize: body.length,
              headersSize: 0,
              timings: { totalMs: performance.now() - started, ttfbMs: ttfb },
              finalUrl: spec.url,
            },
          });
        });
      },
    );
    outgoing.on("error", (error) => resolve({ ok: false, error: { kind: "connect", message: error.message } }));
    outgoing.end(body);
  });
}
