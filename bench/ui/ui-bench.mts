// The sidebar tree over about 10,000 items, typing in a variable input with 1,000 references, in the
// URL bar and the JSON body of an open request and in an environment's value cell, timed inside the
// real application window.
import path from "node:path";
import { launchApp } from "../../e2e/harness/app.ts";
import { bundleForPage, loadAppStylesheets, runInPage } from "../../e2e/harness/page-bundle.ts";
import { restartPage } from "../../e2e/harness/page-actions.ts";
import { againstTarget } from "../target.mts";

const TARGETS = { firstRenderMs: 300, expandMs: 100, keystrokeMs: 16 };
const RUNS = 3;

interface Figures {
  tree: { items: number; firstRenderMs: number; firstRenderReactMs: number; expandMs: number; expandReactMs: number; rowsDrawn: number };
  typing: { references: number; medianMs: number; worstMs: number };
  requestTyping: { medianMs: number; worstMs: number };
  bodyTyping: { medianMs: number; worstMs: number };
  environmentTyping: { medianMs: number; worstMs: number };
  bareTyping: { medianMs: number; worstMs: number };
}

// Built as the application is, so that React runs as it does there.
// The tab strip reaches the send pipeline, whose script engine only the application's build can bundle:
// the bench sends nothing, so the runner the end-to-end tests use stands in.
const bundle = await bundleForPage(
  path.resolve(import.meta.dirname, "tree-page.tsx"),
  { [path.resolve(import.meta.dirname, "../../web/src/scripting/script-runner")]: path.resolve(import.meta.dirname, "../../e2e/harness/built-script-runner.ts") },
  { production: true },
);
const app = await launchApp();
let failed = false;
try {
  await restartPage(app);
  const runs: Figures[] = [];
  for (let run = 0; run < RUNS; run++) {
    // Drawn as the workbench draws them, with the stylesheets its screens bring.
    await loadAppStylesheets(app);
    await runInPage(app, bundle);
    const call = (name: string) =>
      app.session.executeAsync<Record<string, unknown>>(
        `const done = arguments[arguments.length - 1]; window.benchUi.${name}().then(done, (error) => done({ error: String(error) }));`,
      );
    const figures = { ...(await call("run")), ...(await call("runRequest")), ...(await call("runEditors")) };
    if ("error" in figures) throw new Error(String(figures.error));
    runs.push(figures as unknown as Figures);
    await restartPage(app);
  }
  const best = (pick: (figures: Figures) => number) => Math.min(...runs.map(pick));
  const rows = [
    [`sidebar first render, ${runs[0]!.tree.items} items`, best((f) => f.tree.firstRenderMs), TARGETS.firstRenderMs],
    ["expand a folder of 1,000 requests", best((f) => f.tree.expandMs), TARGETS.expandMs],
    ["VariableInput keystroke, 1,000 references (median)", best((f) => f.typing.medianMs), TARGETS.keystrokeMs],
    ["URL bar keystroke in an open request among 10 tabs (median)", best((f) => f.requestTyping.medianMs), TARGETS.keystrokeMs],
    ["JSON body editor keystroke in that request (median)", best((f) => f.bodyTyping.medianMs), TARGETS.keystrokeMs],
    ["environment value cell keystroke, 30 variables (median)", best((f) => f.environmentTyping.medianMs), TARGETS.keystrokeMs],
  ] as const;
  // A keystroke costs at least what a bare controlled input costs in this window.
  const keystrokeFloor = best((f) => f.bareTyping.medianMs);
  for (const [what, ms, target] of rows) {
    const ok = ms <= target;
    failed ||= !ok;
    const floor = target === TARGETS.keystrokeMs ? ` (floor ${keystrokeFloor.toFixed(1)} ms, a bare input)` : "";
    console.log(`${what}: ${ms.toFixed(1)} ms${floor} ${againstTarget(ms, target, "ms")}`);
  }
  console.log(
    `rows drawn after expanding: ${runs[0]!.tree.rowsDrawn}; worst keystroke: ${best((f) => f.typing.worstMs).toFixed(1)} ms, in the URL bar ${best((f) => f.requestTyping.worstMs).toFixed(1)} ms, in the body ${best((f) => f.bodyTyping.worstMs).toFixed(1)} ms, in the environment ${best((f) => f.environmentTyping.worstMs).toFixed(1)} ms`,
  );
  // Where the tree's time goes: React's rendering and commit, the rest being style, layout and paint.
  for (const [index, figures] of runs.entries()) {
    const { firstRenderMs, firstRenderReactMs, expandMs, expandReactMs } = figures.tree;
    console.log(
      `run ${index + 1}: first render ${firstRenderMs.toFixed(1)} ms (React ${firstRenderReactMs.toFixed(1)} ms), expand ${expandMs.toFixed(1)} ms (React ${expandReactMs.toFixed(1)} ms)`,
    );
  }
} finally {
  await app.close();
}
if (failed) process.exit(1);
