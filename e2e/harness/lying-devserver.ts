// The local server behind a proxy on the app's API origin that rewrites chosen replies on the wire, as
// a dishonest server would: the app under test reaches the proxy, the flow's own clients too.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { ServerLie } from "../../web/src/test/dev-server.ts";
import { apiOrigin, startDevServer, useDevServer, type DevServer } from "./devserver.ts";

const readAll = async (stream: IncomingMessage) => {
  const chunks: Buffer[] = [];
  for await (const chunk of stream) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks);
};

async function freePort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const { port } = probe.address() as AddressInfo;
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

/** Forwards every request to `target`; a 2xx JSON reply a lie names goes back rewritten. */
function lyingProxy(target: string, lies: readonly ServerLie[]): Server {
  return createServer(async (request, response) => {
    try {
      const method = request.method ?? "GET";
      const body = await readAll(request);
      const headers = Object.fromEntries(Object.entries(request.headers).filter(([name]) => name !== "host" && name !== "content-length")) as Record<string, string>;
      const reply = await fetch(target + request.url, { method, headers, body: body.length > 0 ? body : undefined });
      let text = Buffer.from(await reply.arrayBuffer());
      const lie = lies.find((candidate) => candidate.method === method && candidate.path.test(new URL(request.url ?? "/", target).pathname));
      if (lie && reply.ok) text = Buffer.from(JSON.stringify(lie.reply(JSON.parse(text.toString("utf8")))));
      const passed = [...reply.headers].filter(([name]) => !["content-length", "content-encoding", "transfer-encoding", "connection"].includes(name));
      response.writeHead(lie?.status ?? reply.status, [...passed, ["content-length", String(text.length)]].flat());
      response.end(text);
    } catch (error) {
      response.writeHead(502).end(String(error));
    }
  });
}

/** The server on a port of its own, behind the proxy on the API origin; stopping stops both. */
async function startBehindProxy(lies: readonly ServerLie[]): Promise<DevServer> {
  const server = await startDevServer(`http://127.0.0.1:${await freePort()}`);
  const front = new URL(apiOrigin());
  const proxy = lyingProxy(server.origin, lies);
  await new Promise<void>((resolve) => proxy.listen(Number(front.port || 80), front.hostname, resolve));
  return {
    ...server,
    origin: front.origin,
    async stop() {
      await new Promise((resolve) => proxy.close(resolve));
      await server.stop();
    },
  };
}

/** As useDevServer, with `lies` that rewrite the server's replies to whoever calls the API origin. */
export function useLyingDevServer(): DevServer & { lies: ServerLie[] } {
  const lies: ServerLie[] = [];
  return Object.assign(useDevServer(() => startBehindProxy(lies)), { lies });
}
