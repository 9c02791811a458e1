// First pull of 10,000 items (open, check against the payload schema, store in a SQLite file with
// the host's schema) and the creation of 1,000 to 5,000 items as an import makes them; each prints
// its time and the process's peak resident memory.
import { MapKeyRing } from "../../shared/src/crypto/testing/map-key-ring.ts";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { createRowCipher } from "../../web/src/platform/row-cipher.ts";
import { createSqliteLocalStore } from "../../web/src/platform/sqlite-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { ScriptedItemsApi } from "../../web/src/sync/testing/scripted-items-api.ts";
import { SqliteFileDatabase } from "../../web/src/test/sqlite-file-database.ts";
import { againstTarget } from "../target.mts";
import { id, newKey, pagedServer, sealedWorkspace, userId } from "./sealed-workspace.mts";

const PULL_ITEMS = 10_000;
const PULL_TARGET_MS = 2_000;
const CREATE_SIZES = [1_000, 2_000, 5_000];
// Linear creation keeps the time per item roughly level as the count grows; a whole-map rebuild
// per item would multiply it by the growth factor (5 here).
const CREATE_PER_ITEM_GROWTH_LIMIT = 2;

await readyCrypto();
const peakMb = () => Math.round(process.resourceUsage().maxRSS / 1024);

async function firstPull(): Promise<{ ms: number; items: number }> {
  const workspaceId = id(0, 9);
  const keyRing = new MapKeyRing().set(workspaceId, 1, newKey());
  const api = pagedServer(sealedWorkspace(workspaceId, keyRing, PULL_ITEMS));
  const db = new SqliteFileDatabase();
  try {
    const store = createSqliteLocalStore({ db, cipher: createRowCipher(newKey()), userId });
    const engine = new WorkspaceSyncEngine({ workspaceId, userId, api, keyRing, persistence: store.persistence });
    const start = performance.now();
    await engine.load();
    await engine.settled();
    const ms = performance.now() - start;
    const stored = (await store.persistence.loadItems(workspaceId)).length;
    const readable = [...engine.getSnapshot().items.values()].filter((item) => item.payload !== null).length;
    if (stored !== PULL_ITEMS || readable !== PULL_ITEMS) throw new Error(`pulled ${readable} readable and stored ${stored} of ${PULL_ITEMS}`);
    return { ms, items: stored };
  } finally {
    db.close();
  }
}

/**
 * Creates `count` requests under 50 folders of one collection the way the import dialog does: one
 * `createItem` per item, parents first, a hundred at a time as one edit, waiting for the outbox to
 * reach the server after every 100th.
 */
async function create(count: number): Promise<{ createMs: number; syncMs: number }> {
  const workspaceId = id(count, 8);
  const engine = new WorkspaceSyncEngine({
    workspaceId, userId, api: new ScriptedItemsApi(workspaceId), persistence: createMemoryPersistence(),
    keyRing: new MapKeyRing().set(workspaceId, 1, newKey()),
  });
  await engine.load();
  let createMs = 0;
  let syncMs = 0;
  let collectionId = "";
  const folders: string[] = [];
  const makers: Array<() => void> = [() => (collectionId = engine.createItem("collection", null, { name: "Imported" })!.id)];
  for (let n = 0; n < 50; n++) makers.push(() => folders.push(engine.createItem("folder", collectionId, { name: `Folder ${n}` })!.id));
  for (let n = 0; n < count; n++) {
    makers.push(() => engine.createItem("request", folders[n % 50]!, { name: `Request ${n}`, url: `https://api.test/r/${n}`, headers: [{ id: "h", key: "Accept", value: "*/*" }] }));
  }
  for (let first = 0; first < makers.length; first += 100) {
    const createStart = performance.now();
    engine.editTogether(() => makers.slice(first, first + 100).forEach((make) => make()));
    createMs += performance.now() - createStart;
    if (first + 100 > makers.length) break;
    const syncStart = performance.now();
    await engine.flush();
    syncMs += performance.now() - syncStart;
  }
  const start = performance.now();
  await engine.flush();
  await engine.settled();
  syncMs += performance.now() - start;
  return { createMs, syncMs };
}

const pull = await firstPull();
const pullMet = pull.ms <= PULL_TARGET_MS;
console.log(
  `first pull of ${pull.items} items (open, check, store in SQLite): ${pull.ms.toFixed(0)} ms ` +
    `${againstTarget(pull.ms, PULL_TARGET_MS, "ms")}, peak memory ${peakMb()} MB`,
);
const created: Array<{ count: number; createMs: number; syncMs: number }> = [];
for (const count of CREATE_SIZES) {
  globalThis.gc?.();
  const result = await create(count);
  created.push({ count, ...result });
  console.log(
    `creating ${count} items: ${result.createMs.toFixed(0)} ms (${((result.createMs / count) * 1000).toFixed(0)} µs per item), ` +
      `waiting for the server: ${result.syncMs.toFixed(0)} ms, peak memory ${peakMb()} MB`,
  );
}
const perItem = (entry: (typeof created)[number]) => entry.createMs / entry.count;
const growth = perItem(created.at(-1)!) / perItem(created[0]!);
const growthMet = growth <= CREATE_PER_ITEM_GROWTH_LIMIT;
console.log(
  `time per created item grows ${growth.toFixed(2)}x from ${CREATE_SIZES[0]} to ${CREATE_SIZES.at(-1)} items ` +
    againstTarget(growth, CREATE_PER_ITEM_GROWTH_LIMIT),
);
if (!pullMet || !growthMet) {
  console.error("sync benchmark: over target");
  process.exit(1);
}
