// The web process collecting its garbage at an interval, as the memory benchmarks have it do: left to
// itself, an idle workbench may keep what its page let go of for longer than a measure lasts, and the
// measure could not tell garbage from what is still held.
import { afterAll, beforeAll, describe, it } from "vitest";
import { useDevServer } from "../harness/devserver.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";

const server = useDevServer();
let workbench: SeededWorkbench;

beforeAll(async () => {
  workbench = await openSeededWorkbench(server, { env: { VELORN_AUTOMATION_COLLECT_EVERY_MS: "200" } });
});

afterAll(async () => {
  await workbench?.close();
});

describe("the web process under a memory measure", () => {
  it("collects what the idle workbench let go of", async () => {
    const { app } = workbench;
    await app.session.execute(`
      window.__collected = false;
      let dropped = { rows: new Array(1000).fill("row") };
      window.__registry = new FinalizationRegistry(() => (window.__collected = true));
      window.__registry.register(dropped, "dropped");
      dropped = null;`);
    await app.waitForPage("window.__collected");
  });
});
