// The memory the real application window holds for each item of a workspace after its first pull,
// at 10,000 and 50,000 items: the resident size of the web process (the page and its workers) once
// the workbench shows the workspace synced and the engine has settled, beside the floor, the same
// window on an empty workspace.
import type { RunningApp } from "../../e2e/harness/app.ts";
import { startDevServer } from "../../e2e/harness/devserver.ts";
import { openSeededWorkbench } from "../../e2e/harness/seeded-workbench.ts";
import { settledMb, webProcesses } from "../../e2e/harness/web-process-memory.ts";
import { againstTarget } from "../target.mts";
import { seedLargeWorkspace } from "./seeded-large-workspace.mts";

/**
 * Bytes per item the window held after the first pull before this benchmark's mends, by size (load
 * 17-21 on 15 cores): 10,480 at 10,000 and 6,808 at 50,000, where what the window holds whatever the
 * size weighs less. The target is half of it.
 */
const TODAY_BYTES_PER_ITEM = new Map([
  [10_000, 10_500],
  [50_000, 6_800],
]);
const SIZES = [...TODAY_BYTES_PER_ITEM.keys()];
/** How long the engine is given to hand freed memory back before the figure is taken. */
const SETTLE_MS = 20_000;

/** The first pull done: the tree shows the workspace's collection and the status bar says synced. */
async function pulled(app: RunningApp, size: number): Promise<void> {
  const collections = size === 0 ? 0 : 1;
  await app.waitForPage(
    `document.querySelector('[data-testid="statusbar-sync"]')?.dataset.status === "idle" &&
     document.querySelectorAll('[data-testid^="tree-collection-"]').length === ${collections}`,
    600_000,
  );
}

/** The web process's settled resident size, in MB, after the first pull of a workspace of `size` items. */
async function heldAfterPull(server: { origin: string }, size: number): Promise<number> {
  const workbench = await openSeededWorkbench(server, { seed: size === 0 ? undefined : (account) => seedLargeWorkspace(account, size) });
  try {
    await pulled(workbench.app, size);
    const pids = webProcesses(workbench.app.hostPid()!);
    if (pids.length === 0) throw new Error("no web process found under the host");
    return await settledMb(pids, SETTLE_MS);
  } finally {
    await workbench.close();
  }
}

const server = await startDevServer();
let met = true;
try {
  const floorMb = await heldAfterPull(server, 0);
  for (const size of SIZES) {
    const heldMb = await heldAfterPull(server, size);
    const perItem = ((heldMb - floorMb) * 1024 * 1024) / size;
    const today = TODAY_BYTES_PER_ITEM.get(size)!;
    const target = today / 2;
    met &&= perItem <= target;
    console.log(
      `in the window, held after the first pull of ${size} items: ${heldMb.toFixed(0)} MB beside ${floorMb.toFixed(0)} MB with an empty workspace (floor): ` +
        `${perItem.toFixed(0)} B per item ${againstTarget(perItem, target, "B")} (before: ${today.toLocaleString("en")} B)`,
    );
  }
} finally {
  await server.stop();
}
if (!met) process.exit(1);
