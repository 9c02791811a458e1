// What a keystroke in the URL bar makes the window's page paint again. The window draws without
// accelerated compositing here, into a fresh shared buffer the size of what is painted, whose pages
// fault in as they are drawn: the page's faults per key stand for the area painted, whatever the
// machine's speed. A whole 1280×800 window is about 1,000 pages.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchApp, type RunningApp } from "../harness/app.ts";
import { BUILT_SCRIPT_RUNNER, bundleForPage, loadAppStylesheets, runInPage, valueInPage } from "../harness/page-bundle.ts";
import { restartPage } from "../harness/page-actions.ts";

const WHOLE_WINDOW_PAGES = (1280 * 800 * 4) / 4096;
const STROKES = 12;

let app: RunningApp;

/** Minor page faults of the host's web processes so far. */
function pageFaults(host: number): number {
  let faults = 0;
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (stat.includes("(WebKitWebProces") && Number(fields[1]) === host) faults += Number(fields[7]);
    } catch {
      // Gone between the listing and the read.
    }
  }
  return faults;
}

const call = <T>(script: string, args: unknown[] = []) => valueInPage<T>(app, script, args);

beforeAll(async () => {
  // The bench's page: an open request among ten tabs, drawn as the workbench draws it.
  const bundle = await bundleForPage(path.resolve(import.meta.dirname, "../../bench/ui/tree-page.tsx"), BUILT_SCRIPT_RUNNER, { production: true });
  app = await launchApp();
  await restartPage(app);
  await loadAppStylesheets(app);
  await runInPage(app, bundle);
});

afterAll(async () => {
  await app?.close();
});

describe("a keystroke in the URL bar", () => {
  it("paints the fields it changes, not the editor or the window, when it also rewrites a query row", async () => {
    await call("window.benchUi.focus(arguments[0])", ["url"]);
    const host = app.hostPid()!;
    const before = pageFaults(host);
    // At the end of the query, so that every key rewrites the value of the params table's row too.
    for (let index = 0; index < STROKES; index++) {
      await app.session.pressKeys(["x"]);
      await call("window.benchUi.stroke(arguments[0])", [index]);
    }
    const perKey = (pageFaults(host) - before) / STROKES;
    await call("window.benchUi.finish()");
    // The request's half of the editor alone is over 40% of the window.
    expect(perKey).toBeLessThan(WHOLE_WINDOW_PAGES * 0.4);
  });
});
