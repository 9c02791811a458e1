// A large Postman collection imported through the import dialog of the real window, against the local
// server: the time from the Import button until the tree shows the collection, the dialog has created
// every item and the server holds them all, and how often the page's thread was held for more than
// 50 ms meanwhile. Beside each size, in the same round, the Node import of the same collection into a
// store (the floor). A collection over the dialog's file size limit (50,000 requests) is read past that
// guard alone: the page is told the file's size as the limit while the dialog takes it, and reads all
// of its bytes as for any other file.
import { writeFileSync } from "node:fs";
import path from "node:path";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { MAX_IMPORT_FILE_BYTES } from "../../web/src/import-export/import-entries.ts";
import { waitFor } from "../../e2e/harness/app.ts";
import { startDevServer } from "../../e2e/harness/devserver.ts";
import { pageActions } from "../../e2e/harness/page-actions.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../../e2e/harness/seeded-workbench.ts";
import { againstTarget } from "../target.mts";
import { generateCollection } from "./generate-collection.mts";
import { storeRun } from "./store-run.mts";

const SIZES = (process.env.VELORN_IMPORT_SIZES ?? "1000,10000,20000,50000").split(",").map(Number);
const REQUESTS_PER_FOLDER = 20;
const TARGET_FLOOR_RATIO = 4;
const TARGET_GROWTH = 2.2;
const STALL_MS = 50;
/** Gaps shorter than this are the timer's own jitter. */
const BUSY_MS = 6;

// The page notes each gap between ticks of a 10 ms timer: a gap that long is a task that held the thread.
const WATCH_STALLS = `
  window.__stalls = { count: 0, held: 0, longest: 0, busy: 0 };
  let last = performance.now();
  window.__stallTimer = setInterval(() => {
    const now = performance.now();
    const held = now - last - 10;
    last = now;
    if (held > ${BUSY_MS}) window.__stalls.busy += held;
    if (held > ${STALL_MS}) {
      window.__stalls.count += 1;
      window.__stalls.held += held;
      window.__stalls.longest = Math.max(window.__stalls.longest, held);
    }
  }, 10);`;

// Every blob's size as the page reads it, held at the limit: the dialog's guard reads it there, and the
// file's bytes are read whole whatever it says.
const SIZE_AT_LIMIT = `
  const size = Object.getOwnPropertyDescriptor(Blob.prototype, "size");
  window.__blobSize = size;
  Object.defineProperty(Blob.prototype, "size", { configurable: true, get() { return Math.min(size.get.call(this), ${MAX_IMPORT_FILE_BYTES}); } });`;
const SIZE_AS_IT_IS = `Object.defineProperty(Blob.prototype, "size", window.__blobSize); delete window.__blobSize;`;

interface WindowRun {
  items: number;
  seconds: number;
  stalls: number;
  heldSeconds: number;
  longestStallMs: number;
  busySeconds: number;
}

/** Items the server holds in the account's workspace, page by page. */
async function itemsOnServer(workbench: SeededWorkbench): Promise<number> {
  let count = 0;
  for (let since = 0, more = true; more; ) {
    const page = await workbench.account.api.items.changes(workbench.account.workspaceId, since, 500);
    count += page.items.filter((item) => !item.deleted).length;
    since = page.nextSince;
    more = page.hasMore;
  }
  return count;
}

async function importInWindow(workbench: SeededWorkbench, requests: number): Promise<WindowRun> {
  const { app, profile } = workbench;
  const page = pageActions(app);
  const file = path.join(profile.saves, "..", `bench-${requests}.postman_collection.json`);
  const collection = generateCollection(requests, requests / REQUESTS_PER_FOLDER);
  writeFileSync(file, collection);
  const overLimit = Buffer.byteLength(collection) > MAX_IMPORT_FILE_BYTES;

  await page.click("collections-import");
  await page.shown("import-dialog");
  if (overLimit) await app.session.execute(SIZE_AT_LIMIT);
  await app.session.sendKeys(await app.session.findElement('[data-testid="import-file-input"]'), file);
  await app.waitForPage(`document.querySelector('[data-testid="import-entry-type-0"]')?.textContent.includes("${requests} requests")`, 120_000);
  if (overLimit) await app.session.execute(SIZE_AS_IT_IS);

  await app.session.execute(WATCH_STALLS);
  const start = Date.now();
  await page.click("import-submit");
  // Requests, their folders and saved responses, and the collection: as many as the dialog says it made.
  const items = Number(
    await app.waitForPage<string>(
      `[...document.querySelectorAll('[data-testid="toast"]')].map((toast) => /Imported (\\d+) items/.exec(toast.textContent)?.[1]).find(Boolean)`,
      600_000,
    ),
  );
  await app.waitForPage(`document.querySelector('[data-testid^="tree-collection-"]') !== null && document.querySelector('[data-testid="statusbar-sync"]').dataset.status === "idle"`, 600_000);
  await waitFor("the server to hold every item", async () => ((await itemsOnServer(workbench)) >= items ? true : undefined), 600_000);
  const seconds = (Date.now() - start) / 1000;
  const stalls = await app.session.execute<{ count: number; held: number; longest: number; busy: number }>(`clearInterval(window.__stallTimer); return window.__stalls;`);
  return { items, seconds, stalls: stalls.count, heldSeconds: stalls.held / 1000, longestStallMs: stalls.longest, busySeconds: stalls.busy / 1000 };
}

await readyCrypto();
const server = await startDevServer();
const runs: { requests: number; window: WindowRun; floorSeconds: number }[] = [];
try {
  for (const requests of SIZES) {
    const floor = storeRun(requests, requests / REQUESTS_PER_FOLDER);
    const workbench = await openSeededWorkbench(server);
    try {
      const window = await importInWindow(workbench, requests);
      runs.push({ requests, window, floorSeconds: floor.seconds });
      const ratio = window.seconds / floor.seconds;
      console.log(
        `${requests.toLocaleString("en")} requests (${window.items.toLocaleString("en")} items) imported in the window: ${window.seconds.toFixed(2)} s; ` +
          `the Node import into a store ${floor.seconds.toFixed(2)} s (floor); ${ratio.toFixed(2)}× the floor` +
          `${requests === 10_000 ? ` ${againstTarget(ratio, TARGET_FLOOR_RATIO)}` : ""}; ` +
          `${window.stalls} page stalls over ${STALL_MS} ms holding ${window.heldSeconds.toFixed(2)} s, the longest ${window.longestStallMs.toFixed(0)} ms; ` +
          `the page's thread held ${window.busySeconds.toFixed(1)} s in all`,
      );
    } finally {
      await workbench.close();
    }
  }
} finally {
  await server.stop();
}
let met = runs.some((run) => run.requests === 10_000 && run.window.seconds / run.floorSeconds <= TARGET_FLOOR_RATIO) || !SIZES.includes(10_000);
for (let index = 1; index < runs.length; index++) {
  const [smaller, larger] = [runs[index - 1]!, runs[index]!];
  const growth = (larger.window.seconds / smaller.window.seconds) ** (1 / Math.log2(larger.requests / smaller.requests));
  const growthMet = growth <= TARGET_GROWTH;
  met &&= growthMet;
  console.log(
    `${smaller.requests.toLocaleString("en")} → ${larger.requests.toLocaleString("en")} requests: ${(larger.window.seconds / smaller.window.seconds).toFixed(2)}× the time, ` +
      `${growth.toFixed(2)}× per doubling ${againstTarget(growth, TARGET_GROWTH)}`,
  );
}
if (!met) process.exit(1);
