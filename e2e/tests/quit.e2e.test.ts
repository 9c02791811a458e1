import { createServer, type Server, type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";

// A server that takes connections and never answers: a request to it stays in flight until its
// time-out.
let silent: Server;
const held: Socket[] = [];
let silentPort = 0;
let app: RunningApp | undefined;

beforeAll(async () => {
  silent = createServer((socket) => held.push(socket));
  await new Promise<void>((resolve) => silent.listen(0, "127.0.0.1", resolve));
  const address = silent.address();
  silentPort = typeof address === "object" && address ? address.port : 0;
});

afterAll(async () => {
  await app?.close();
  for (const socket of held) socket.destroy();
  await new Promise((resolve) => silent.close(resolve));
});

describe("quitting", () => {
  it("ends the process at once while a request is still waiting for its answer", async () => {
    app = await launchApp();
    const pid = app.hostPid();
    expect(pid).toBeDefined();
    // The request's own time-out is far beyond any exit, so how long a busy machine takes to exit
    // cannot be mistaken for the request letting go.
    const timeoutMs = 300_000;
    await app.session.execute(
      `window.__VELORN_IPC__.invoke("http_send", { spec: {
         requestId: "in-flight-at-quit", method: "GET", url: arguments[0], headers: [], body: { kind: "none" },
         timeoutMs: ${timeoutMs}, followRedirects: true, maxRedirects: 10, verifySsl: true } });`,
      [`http://127.0.0.1:${silentPort}/never`],
    );
    await waitFor("the request to reach the server", async () => (held.length > 0 ? true : undefined));

    // The page closes its own window, as closing it on the desktop does; the driver stays out of it.
    const closedAt = Date.now();
    await app.session.execute("setTimeout(() => window.close(), 0);").catch(() => undefined);
    await waitFor("the host to exit", async () => (app?.hostPid() === undefined ? true : undefined), timeoutMs / 2);
    // Far sooner than the request's own time-out would have let it go.
    expect(Date.now() - closedAt).toBeLessThan(timeoutMs / 2);
  });
});
