// The sidebar tree over about 10,000 items, the history panel over 1,000 entries, typing in a
// variable input with 1,000 references, in the URL bar and the JSON body of an open request and in an
// environment's value cell, timed inside the real application window.
import path from "node:path";
import { launchApp } from "../../e2e/harness/app.ts";
import { BUILT_SCRIPT_RUNNER, bundleForPage, loadAppStylesheets, runInPage, valueInPage } from "../../e2e/harness/page-bundle.ts";
import { restartPage } from "../../e2e/harness/page-actions.ts";
import { againstTarget } from "../target.mts";
import type { FieldName } from "./tree-page.tsx";

const TARGETS = { firstRenderMs: 300, expandMs: 100, keystrokeMs: 16 };
/** The history panel over 1,000 entries may take this many times its open over 10: only what is in view is drawn. */
const HISTORY_OPEN_GROWTH = 2;
/** What the page may hold of a history entry while the panel lists it: its own fields, not the kept body. */
const HISTORY_HELD_PER_ENTRY_KB = 4;
const RUNS = 3;

interface Tree {
  items: number;
  firstRenderMs: number;
  firstRenderReactMs: number;
  expandMs: number;
  expandReactMs: number;
  rowsDrawn: number;
}
interface HistoryOpen {
  entries: number;
  openMs: number;
  rowsDrawn: number;
  /** Characters of the entries the page holds, as JSON. */
  heldChars: number;
  /** The same of the entries without their kept bodies: the least a list of them can hold. */
  ownChars: number;
  /** Characters of the bodies kept with them. */
  keptChars: number;
}
interface Typing {
  medianMs: number;
  worstMs: number;
  keyMs: number;
  frameMs: number;
  latencyMs: number;
}

const FIELDS: { name: FieldName; what: string; strokes: number }[] = [
  { name: "bare", what: "a bare controlled input", strokes: 40 },
  { name: "bareReferences", what: "a bare controlled input holding the same text", strokes: 40 },
  { name: "references", what: "VariableInput keystroke, 1,000 references", strokes: 40 },
  { name: "url", what: "URL bar keystroke in an open request among 10 tabs", strokes: 12 },
  { name: "body", what: "JSON body editor keystroke in that request", strokes: 12 },
  { name: "environment", what: "environment value cell keystroke, 30 variables", strokes: 12 },
];

// Built as the application is, so that React runs as it does there.
// The tab strip reaches the send pipeline; the bench sends nothing.
const bundle = await bundleForPage(path.resolve(import.meta.dirname, "tree-page.tsx"), BUILT_SCRIPT_RUNNER, { production: true });
const app = await launchApp();
let failed = false;
try {
  await restartPage(app);
  const runs: { tree: Tree; history: { floor: HistoryOpen; full: HistoryOpen }; typing: Record<FieldName, Typing> }[] = [];
  const call = <T,>(script: string, args: unknown[] = []) => valueInPage<T>(app, script, args);
  for (let run = 0; run < RUNS; run++) {
    // Drawn as the workbench draws them, with the stylesheets its screens bring.
    await loadAppStylesheets(app);
    await runInPage(app, bundle);
    const { tree, history } = await call<{ tree: Tree; history: { floor: HistoryOpen; full: HistoryOpen } }>("window.benchUi.run()");
    const typing = {} as Record<FieldName, Typing>;
    for (const field of FIELDS) {
      await call("window.benchUi.focus(arguments[0])", [field.name]);
      // Real keys, as the window delivers a keyboard's, one at a time: each is timed on its own.
      for (let index = 0; index < field.strokes; index++) {
        await app.session.pressKeys(["x"]);
        await call("window.benchUi.stroke(arguments[0])", [index]);
      }
      typing[field.name] = await call<Typing>("window.benchUi.finish()");
    }
    runs.push({ tree, history, typing });
    await restartPage(app);
  }
  const best = (pick: (figures: (typeof runs)[number]) => number) => Math.min(...runs.map(pick));
  const treeRows = [
    [`sidebar first render, ${runs[0]!.tree.items} items`, best((f) => f.tree.firstRenderMs), TARGETS.firstRenderMs],
    ["expand a folder of 1,000 requests", best((f) => f.tree.expandMs), TARGETS.expandMs],
  ] as const;
  for (const [what, ms, target] of treeRows) {
    failed ||= ms > target;
    console.log(`${what}: ${ms.toFixed(1)} ms ${againstTarget(ms, target, "ms")}`);
  }
  const historyFloor = best((f) => f.history.floor.openMs);
  const historyOpen = best((f) => f.history.full.openMs);
  failed ||= historyOpen > historyFloor * HISTORY_OPEN_GROWTH;
  console.log(
    `history panel opened over 1,000 entries: ${historyOpen.toFixed(1)} ms, ${runs[0]!.history.full.rowsDrawn} rows drawn ` +
      `(floor ${historyFloor.toFixed(1)} ms, over 10 entries; ${(historyOpen / historyFloor).toFixed(2)}x) ${againstTarget(historyOpen / historyFloor, HISTORY_OPEN_GROWTH, "x the floor")}`,
  );
  const { entries, heldChars, ownChars, keptChars } = runs[0]!.history.full;
  const heldPerEntryK = heldChars / entries / 1024;
  failed ||= heldPerEntryK > HISTORY_HELD_PER_ENTRY_KB;
  console.log(
    `history held in the page over ${entries.toLocaleString("en")} entries: ${(heldChars / 1e6).toFixed(2)} M characters, ${heldPerEntryK.toFixed(2)} K per entry ` +
      `(floor ${(ownChars / 1e6).toFixed(2)} M, the entries without their kept bodies; ${(keptChars / 1e6).toFixed(1)} M more with them) ` +
      `${againstTarget(heldPerEntryK, HISTORY_HELD_PER_ENTRY_KB, "K characters per entry")}`,
  );
  // Every keystroke beside what a bare controlled input costs in this window, the least any can.
  // The references' own floor is a bare input holding their text: what the engine's field costs alone.
  const floor = best((f) => f.typing.bare.medianMs);
  const floors = new Set<FieldName>(["bare", "bareReferences"]);
  for (const field of FIELDS.filter((each) => !floors.has(each.name))) {
    const ms = best((f) => f.typing[field.name].medianMs);
    failed ||= ms > TARGETS.keystrokeMs;
    const sameText = field.name === "references" ? `; ${best((f) => f.typing.bareReferences.medianMs).toFixed(1)} ms, ${FIELDS.find((each) => each.name === "bareReferences")!.what}` : "";
    console.log(`${field.what} (median): ${ms.toFixed(1)} ms (floor ${floor.toFixed(1)} ms, a bare input${sameText}) ${againstTarget(ms, TARGETS.keystrokeMs, "ms")}`);
  }
  console.log(`rows drawn after expanding: ${runs[0]!.tree.rowsDrawn}`);
  // Where the time goes, run by run: the key's own task and its frame (medians), the worst stroke, and
  // the median from the key to the end of its frame, the wait for the frame included.
  for (const [index, figures] of runs.entries()) {
    const { firstRenderMs, firstRenderReactMs, expandMs, expandReactMs } = figures.tree;
    console.log(
      `run ${index + 1}: first render ${firstRenderMs.toFixed(1)} ms (React ${firstRenderReactMs.toFixed(1)} ms), expand ${expandMs.toFixed(1)} ms (React ${expandReactMs.toFixed(1)} ms)`,
    );
    for (const field of FIELDS) {
      const { medianMs, worstMs, keyMs, frameMs, latencyMs } = figures.typing[field.name];
      console.log(`  ${field.name}: ${medianMs.toFixed(1)} ms (key ${keyMs.toFixed(1)}, frame ${frameMs.toFixed(1)}), worst ${worstMs.toFixed(1)}, key to frame ${latencyMs.toFixed(1)}`);
    }
  }
} finally {
  await app.close();
}
if (failed) process.exit(1);
