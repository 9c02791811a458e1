// What the response benchmarks share: JSON bodies of a given size from a loopback server, and a
// seeded workbench in the real window, against the local server, to measure in.
import type { RunningApp } from "../../e2e/harness/app.ts";
import { startDevServer } from "../../e2e/harness/devserver.ts";
import { openSeededWorkbench, type SeededWorkbenchOptions } from "../../e2e/harness/seeded-workbench.ts";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";

/** About `bytes` of JSON: an array of small records, as a listing endpoint answers. */
export function jsonBody(bytes: number): string {
  const records: string[] = [];
  let size = 2;
  for (let id = 0; size < bytes; id++) {
    const record = JSON.stringify({ id, name: `item ${id}`, tags: ["a", "b"], price: { amount: id * 1.25, currency: "EUR" }, active: id % 2 === 0 });
    records.push(record);
    size += record.length + 1;
  }
  return `[${records.join(",")}]`;
}

/**
 * Serves `bodies` by path, opens a seeded workbench (with `options`) and runs `measure` in it with the
 * bodies' origin; `measure` answers whether its targets were met, and the process ends non-zero when
 * one was not.
 */
export async function measureInWindow(
  bodies: Record<string, string>,
  measure: (app: RunningApp, origin: string) => Promise<boolean>,
  options: SeededWorkbenchOptions = {},
): Promise<void> {
  const target = await new LoopbackServer((request) => ({
    status: 200,
    headers: { "content-type": "application/json" },
    // By path alone: keys typed into the URL bar during a measure land in its query.
    body: bodies[new URL(request.url, "http://any").pathname] ?? "{}",
  })).start();
  let met = false;
  const server = await startDevServer();
  try {
    const workbench = await openSeededWorkbench(server, options);
    try {
      met = await measure(workbench.app, target.origin);
    } finally {
      await workbench.close();
    }
  } finally {
    await server.stop();
    await target.close();
  }
  if (!met) process.exit(1);
}
