// The palette searches its in-memory index on every keystroke. This builds the index of workspaces
// of 10,000, 50,000 and 100,000 requests (20 collections, two levels of folders) a part at a time, as
// the palette does, and types queries one character at a time, timing each keystroke's search; it
// also times the upkeep that follows an edit of one item.
import { constants, PerformanceObserver, performance, type PerformanceEntry } from "node:perf_hooks";
import type { WorkspaceItem } from "../../shared/src/schemas/workspace-item";
import { seededRandom } from "../../shared/src/import/testing/random-tree";
import { WorkspaceFixture } from "../../shared/src/import/testing/workspace-items";
import { changedRecords, createSearchIndex, type SearchIndex } from "../../shared/src/search/search-index";
import { INDEX_SLICE_MS, keepInLine, sliceBudget } from "../../web/src/search/use-search-index";
import { againstTarget } from "../target.mts";

const COLLECTIONS = 20;
const FOLDERS_PER_COLLECTION = 10;
/** The worst keystroke at each size. */
const KEYSTROKE_TARGETS_MS = new Map([
  [10_000, 20],
  [50_000, 20],
  [100_000, 40],
]);
/** Bringing the index in line after one rename, as the palette does: a frame's worth at most. */
const UPKEEP_TARGET_MS = 16;
const UPKEEP_SIZES = [10_000, 100_000];
/** No part of the build in the page may hold it longer than this. */
const SLICE_TARGET_MS = 10;
const RUNS = 5;

const VERBS = ["List", "Get", "Create", "Update", "Delete", "Search", "Export", "Archive", "Restore", "Sync"];
const NOUNS = ["users", "orders", "invoices", "payments", "products", "customers", "shipments", "refunds", "tokens", "reports", "webhooks", "sessions"];
const METHOD_OF: Record<string, string> = { List: "GET", Get: "GET", Create: "POST", Update: "PATCH", Delete: "DELETE", Search: "GET", Export: "POST", Archive: "PUT", Restore: "POST", Sync: "PUT" };
const HOSTS = ["https://api.example.com", "{{baseUrl}}", "https://billing.example.net", "http://localhost:8080"];

function workspace(requests: number): WorkspaceFixture {
  const random = seededRandom(26);
  const pick = <T,>(list: readonly T[]) => list[random(list.length)]!;
  const fixture = new WorkspaceFixture();
  const containers: string[] = [];
  for (let c = 0; c < COLLECTIONS; c++) {
    const collection = fixture.add("collection", null, { name: `${NOUNS[c % NOUNS.length]} service ${c}` });
    for (let f = 0; f < FOLDERS_PER_COLLECTION; f++) {
      const folder = fixture.add("folder", collection, { name: `${pick(NOUNS)} v${f}` });
      containers.push(folder, fixture.add("folder", folder, { name: `${pick(VERBS).toLowerCase()} flows` }));
    }
  }
  for (let r = 0; r < requests; r++) {
    const verb = pick(VERBS);
    const noun = pick(NOUNS);
    fixture.add("request", containers[r % containers.length]!, {
      name: `${verb} ${noun} ${r}`,
      method: METHOD_OF[verb],
      url: `${pick(HOSTS)}/v${random(3) + 1}/${noun}/${random(2) ? ":id" : `${r}`}?page={{page}}`,
    });
  }
  return fixture;
}

function ms(run: () => void): number {
  const start = process.hrtime.bigint();
  run();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

/** When each part of the build ran, as offsets from the process's start. */
interface Part {
  start: number;
  duration: number;
}

function timedPart(run: () => void): Part {
  const start = performance.now();
  run();
  return { start, duration: performance.now() - start };
}

/** The full collections of the whole heap (not the young objects' scavenges) reported since the observer began. */
function fullCollections(): { observer: PerformanceObserver; seen: Part[] } {
  const seen: Part[] = [];
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) if ((entry as PerformanceEntry & { detail?: { kind?: number } }).detail?.kind === constants.NODE_PERFORMANCE_GC_MAJOR) seen.push({ start: entry.startTime, duration: entry.duration });
  });
  observer.observe({ entryTypes: ["gc"] });
  return { observer, seen };
}

/**
 * Every part the build takes, as the palette runs them between the page's tasks; and the longest of
 * those in which no full collection of the heap ran, which no index code can keep short.
 */
async function buildInParts(index: SearchIndex, items: ReadonlyMap<string, WorkspaceItem>): Promise<{ totalMs: number; longestMs: number; longestUncollectedMs: number; collected: number; parts: number }> {
  const collections = fullCollections();
  const parts: Part[] = [];
  const totalMs = ms(() => {
    parts.push(
      timedPart(() => {
        index.begin(items);
        index.build(sliceBudget());
      }),
    );
    for (let done = !index.building(); !done; ) parts.push(timedPart(() => (done = index.build(sliceBudget()))));
  });
  // The collector's reports come in a later task.
  await new Promise((resolve) => setTimeout(resolve, 0));
  collections.observer.disconnect();
  const collectedIn = (part: Part) => collections.seen.some((gc) => gc.start < part.start + part.duration && gc.start + gc.duration > part.start);
  const uncollected = parts.filter((part) => !collectedIn(part));
  return {
    totalMs,
    longestMs: Math.max(...parts.map((part) => part.duration)),
    longestUncollectedMs: Math.max(0, ...uncollected.map((part) => part.duration)),
    collected: parts.length - uncollected.length,
    parts: parts.length,
  };
}

/** Replaces one record as the engine does, in a new map: the palette then brings its index in line. */
function renamed(items: ReadonlyMap<string, WorkspaceItem>, id: string, name: string): Map<string, WorkspaceItem> {
  const next = new Map(items);
  const record = items.get(id)!;
  next.set(id, { ...record, payload: { ...record.payload!, name } as typeof record.payload });
  return next;
}

const QUERIES = [
  "invoices",
  "create order",
  "delete customers v2",
  "api.example.com/v1/pay",
  "https://billing.example.net/v3/refunds/",
  "method:post refunds",
  "in:orders update",
  "paymnets",
  "u",
  "s",
];

let failed = false;
for (const [size, keystrokeTarget] of KEYSTROKE_TARGETS_MS) {
  const fixture = workspace(size);
  let items: ReadonlyMap<string, WorkspaceItem> = new Map(fixture.items.map((item) => [item.id, item]));
  const index = createSearchIndex();
  const build = await buildInParts(index, items);
  failed ||= build.longestMs > SLICE_TARGET_MS;
  console.log(
    `${size.toLocaleString("en")} requests: index built in ${build.parts} parts, ${build.totalMs.toFixed(0)} ms in all; longest part ${build.longestMs.toFixed(2)} ms ` +
      `(floor ${INDEX_SLICE_MS} ms, a part's budget) ${againstTarget(build.longestMs, SLICE_TARGET_MS, "ms")}; ` +
      `longest of the parts no full collection of the heap ran in ${build.longestUncollectedMs.toFixed(2)} ms (${build.collected} parts held by one)`,
  );

  // Warm the code paths with every query once; each timed query then starts from a freshly changed
  // index, as after an edit, so that no term of it has been answered before.
  for (const query of QUERIES) for (let n = 1; n <= query.length; n++) index.search(query.slice(0, n));

  // Each query is typed RUNS times, every time from a freshly changed index; a keystroke's figure is its
  // best run, which keeps the other work of a shared machine out of it.
  const target = fixture.items.find((item) => item.type === "request")!;
  let worstOverall = 0;
  let edits = 0;
  for (const query of QUERIES) {
    const perKey = Array.from({ length: query.length }, () => Infinity);
    let hits = 0;
    for (let run = 0; run < RUNS; run++) {
      const before = items;
      items = renamed(before, target.id, `Renamed again ${edits++}`);
      index.update(items, changedRecords(before, items));
      for (let n = 1; n <= query.length; n++) {
        perKey[n - 1] = Math.min(perKey[n - 1]!, ms(() => (hits = index.search(query.slice(0, n)).length)));
      }
    }
    const worst = Math.max(...perKey);
    const worstAt = query.slice(0, perKey.indexOf(worst) + 1);
    const mean = perKey.reduce((sum, each) => sum + each, 0) / perKey.length;
    worstOverall = Math.max(worstOverall, worst);
    console.log(
      `  ${JSON.stringify(query).padEnd(42)} ${String(query.length).padStart(2)} keys  mean ${mean.toFixed(2).padStart(6)} ms  worst ${worst.toFixed(2).padStart(6)} ms at ${JSON.stringify(worstAt).padEnd(24)} (${hits} hits)`,
    );
  }
  // The floor: one plain pass over the items, the least a search that read them all could cost.
  let seen = 0;
  const floor = Math.min(...Array.from({ length: RUNS }, () => ms(() => { for (const item of items.values()) seen += item.version; })));
  failed ||= worstOverall > keystrokeTarget;
  console.log(`  worst keystroke: ${worstOverall.toFixed(2)} ms (floor ${floor.toFixed(2)} ms, one pass over the items${seen < 0 ? "" : ""}) ${againstTarget(worstOverall, keystrokeTarget, "ms")}`);

  if (!UPKEEP_SIZES.includes(size)) continue;
  // The palette's upkeep after one rename: the records that changed found among the engine's new map
  // (which replaces a changed record), and only their documents made again, within a part's budget;
  // what lies below a renamed folder and is left over goes to the parts after it.
  const folder = fixture.items.find((item) => item.type === "folder")!;
  const upkeep = (id: string, name: string) => {
    const before = items;
    items = renamed(before, id, name);
    const hold = ms(() => keepInLine(index, before, items));
    let rest = 0;
    while (index.building()) rest += ms(() => index.build(sliceBudget()));
    return { hold, rest };
  };
  const best = (runs: { hold: number; rest: number }[]) => ({ hold: Math.min(...runs.map((run) => run.hold)), rest: Math.min(...runs.map((run) => run.rest)) });
  const request = best(Array.from({ length: RUNS }, (_, i) => upkeep(target.id, `Renamed request ${i}`)));
  const renamedFolder = best(Array.from({ length: RUNS }, (_, i) => upkeep(folder.id, `Renamed folder ${i}`)));
  if (index.search(`Renamed request ${RUNS - 1}`)[0]?.id !== target.id) throw new Error("the renamed request is not found");
  const worstHold = Math.max(request.hold, renamedFolder.hold);
  failed ||= worstHold > UPKEEP_TARGET_MS;
  console.log(
    `  index upkeep after renaming one request: ${request.hold.toFixed(2)} ms, one folder: ${renamedFolder.hold.toFixed(2)} ms, then ${renamedFolder.rest.toFixed(2)} ms in later parts for what lies below it ` +
      `(floor ${floor.toFixed(2)} ms, one pass over the items) ${againstTarget(worstHold, UPKEEP_TARGET_MS, "ms")}`,
  );
}
if (failed) process.exitCode = 1;
