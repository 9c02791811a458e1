// The palette searches its in-memory index on every keystroke. This builds the index of a workspace
// of 10,000 requests (20 collections, two levels of folders) and types queries one character at a
// time, timing each keystroke's search; it also times the sync that follows an edit of one item.
import { seededRandom } from "../../shared/src/import/testing/random-tree";
import { WorkspaceFixture } from "../../shared/src/import/testing/workspace-items";
import { changedRecords, createSearchIndex } from "../../shared/src/search/search-index";
import { againstTarget } from "../target.mts";

const REQUESTS = 10_000;
const COLLECTIONS = 20;
const FOLDERS_PER_COLLECTION = 10;
const KEYSTROKE_TARGET_MS = 20;
/** Bringing the index in line after one rename, as the palette does: a frame's worth at most. */
const UPKEEP_TARGET_MS = 16;
const UPKEEP_SIZES = [10_000, 100_000];
const RUNS = 5;

const VERBS = ["List", "Get", "Create", "Update", "Delete", "Search", "Export", "Archive", "Restore", "Sync"];
const NOUNS = ["users", "orders", "invoices", "payments", "products", "customers", "shipments", "refunds", "tokens", "reports", "webhooks", "sessions"];
const METHOD_OF: Record<string, string> = { List: "GET", Get: "GET", Create: "POST", Update: "PATCH", Delete: "DELETE", Search: "GET", Export: "POST", Archive: "PUT", Restore: "POST", Sync: "PUT" };
const HOSTS = ["https://api.example.com", "{{baseUrl}}", "https://billing.example.net", "http://localhost:8080"];

function workspace(requests = REQUESTS): WorkspaceFixture {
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

const fixture = workspace();
let index = createSearchIndex();
const builds: number[] = [];
for (let i = 0; i < RUNS; i++) {
  index = createSearchIndex();
  builds.push(ms(() => index.sync(fixture.items)));
}
console.log(`build: ${index.size()} documents, best ${Math.min(...builds).toFixed(1)} ms, first ${builds[0]!.toFixed(1)} ms`);

// One rename: every document is rebuilt and compared, one is replaced in the index.
const renamed = fixture.items.find((item) => item.type === "request")!;
const resyncs = Array.from({ length: RUNS }, (_, i) => {
  renamed.payload = { ...renamed.payload!, name: `Renamed ${i}` } as typeof renamed.payload;
  return ms(() => index.sync(fixture.items));
});
console.log(`sync after renaming one request: best ${Math.min(...resyncs).toFixed(1)} ms`);

const QUERIES = [
  "invoices",
  "create order",
  "delete customers v2",
  "api.example.com/v1/pay",
  "method:post refunds",
  "in:orders update",
  "paymnets",
];

// Warm the code paths with every query once; each timed query then starts from a freshly changed
// index, as after an edit, so that no term of it has been answered before.
for (const query of QUERIES) for (let n = 1; n <= query.length; n++) index.search(query.slice(0, n));

// Each query is typed RUNS times, every time from a freshly changed index; a keystroke's figure is its
// best run, which keeps the other work of a shared machine out of it.
let worstOverall = 0;
let edits = 0;
for (const query of QUERIES) {
  const perKey = Array.from({ length: query.length }, () => Infinity);
  let hits = 0;
  for (let run = 0; run < RUNS; run++) {
    renamed.payload = { ...renamed.payload!, name: `Renamed again ${edits++}` } as typeof renamed.payload;
    index.sync(fixture.items);
    for (let n = 1; n <= query.length; n++) {
      perKey[n - 1] = Math.min(perKey[n - 1]!, ms(() => (hits = index.search(query.slice(0, n)).length)));
    }
  }
  const worst = Math.max(...perKey);
  const worstAt = query.slice(0, perKey.indexOf(worst) + 1);
  const mean = perKey.reduce((sum, each) => sum + each, 0) / perKey.length;
  worstOverall = Math.max(worstOverall, worst);
  console.log(
    `${JSON.stringify(query).padEnd(28)} ${String(query.length).padStart(2)} keys  mean ${mean.toFixed(2).padStart(6)} ms  worst ${worst.toFixed(2).padStart(6)} ms at ${JSON.stringify(worstAt).padEnd(24)} (${hits} hits)`,
  );
}
console.log(`worst keystroke: ${worstOverall.toFixed(2)} ms ${againstTarget(worstOverall, KEYSTROKE_TARGET_MS, "ms")}`);

// The palette's upkeep after one rename: the records that changed found among the engine's new map
// (which replaces a changed record), and only their documents made again. The floor is one plain pass
// over the map, the least any upkeep of it can read.
for (const size of UPKEEP_SIZES) {
  const large = workspace(size);
  let items = new Map(large.items.map((item) => [item.id, item]));
  const upkept = createSearchIndex();
  upkept.sync(items.values());
  const target = large.items.find((item) => item.type === "request")!;
  const folder = large.items.find((item) => item.type === "folder")!;
  let seen = 0;
  const floor = Math.min(...Array.from({ length: RUNS }, () => ms(() => { for (const item of items.values()) seen += item.version; })));
  const upkeep = (id: string, name: string) => {
    const before = items;
    items = new Map(before);
    const record = before.get(id)!;
    items.set(id, { ...record, payload: { ...record.payload!, name } as typeof record.payload });
    return ms(() => upkept.update(items, changedRecords(before, items)));
  };
  const request = Math.min(...Array.from({ length: RUNS }, (_, i) => upkeep(target.id, `Renamed request ${i}`)));
  const renamedFolder = Math.min(...Array.from({ length: RUNS }, (_, i) => upkeep(folder.id, `Renamed folder ${i}`)));
  if (upkept.search(`Renamed request ${RUNS - 1}`)[0]?.id !== target.id || seen < 0) throw new Error("the renamed request is not found");
  console.log(
    `${size.toLocaleString("en")} requests, index upkeep after renaming one request: ${request.toFixed(2)} ms, one folder: ${renamedFolder.toFixed(2)} ms ` +
      `(floor ${floor.toFixed(2)} ms, one pass over the items) ${againstTarget(Math.max(request, renamedFolder), UPKEEP_TARGET_MS, "ms")}`,
  );
}
