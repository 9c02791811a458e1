// First pull of 10,000 items (open, check against the payload schema, store in a SQLite file with
// the host's schema) and the creation of 1,000 to 5,000 items as an import makes them; each prints
// its time and the process's peak resident memory.
import { cryptoLib, ItemChangesResponse, sealItemPayload, type WorkspaceItemDto } from "../../shared/src/index.ts";
import { MapKeyRing } from "../../shared/src/crypto/testing/map-key-ring.ts";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { createRowCipher } from "../../web/src/platform/row-cipher.ts";
import { createSqliteLocalStore } from "../../web/src/platform/sqlite-local-store.ts";
import { WorkspaceSyncEngine, type SyncApi } from "../../web/src/sync/sync-engine.ts";
import { ScriptedItemsApi } from "../../web/src/sync/testing/scripted-items-api.ts";
import { SqliteFileDatabase } from "../../web/src/test/sqlite-file-database.ts";
import { againstTarget } from "../target.mts";

const PULL_ITEMS = 10_000;
const PULL_TARGET_MS = 2_000;
const CREATE_SIZES = [1_000, 2_000, 5_000];
// Linear creation keeps the time per item roughly level as the count grows; a whole-map rebuild
// per item would multiply it by the growth factor (5 here).
const CREATE_PER_ITEM_GROWTH_LIMIT = 2;

await readyCrypto();
const peakMb = () => Math.round(process.resourceUsage().maxRSS / 1024);
const userId = "0190aaaa-0000-7000-8000-000000000001";
const newKey = () => cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
const id = (n: number, tag: number) => `0190${tag.toString(16).padStart(4, "0")}-0000-7000-8000-${n.toString(16).padStart(12, "0")}`;

/** A workspace of 10,000 items as the server lists them: 20 collections, 200 folders, the rest requests. */
function sealedWorkspace(workspaceId: string, keyRing: MapKeyRing): WorkspaceItemDto[] {
  const items: WorkspaceItemDto[] = [];
  let seq = 0;
  const add = (type: WorkspaceItemDto["type"], itemId: string, parentId: string | null, collectionId: string | null, payload: object) => {
    seq += 1;
    items.push({
      id: itemId, workspaceId, type, parentId, collectionId, sortKey: `a${(seq % 60).toString(36)}${seq.toString(36)}1`,
      payload: sealItemPayload({ workspaceId, itemId, type, keyRing, state: { version: 1, parentId } }, payload),
      version: 1, seq, deleted: false, updatedAt: "2026-03-01T10:00:00.000Z", updatedBy: userId,
    });
  };
  for (let c = 0; c < 20; c++) {
    const collection = id(c, 1);
    add("collection", collection, null, collection, { name: `Collection ${c}`, variables: [{ id: "v", key: "baseUrl", value: "https://api.test" }] });
    for (let f = 0; f < 10; f++) add("folder", id(c * 10 + f, 2), collection, collection, { name: `Folder ${f}` });
  }
  for (let r = 0; items.length < PULL_ITEMS; r++) {
    const folder = id(r % 200, 2);
    add("request", id(r, 3), folder, id(Math.floor((r % 200) / 10), 1), {
      name: `Request ${r}`,
      method: r % 3 === 0 ? "POST" : "GET",
      url: `{{baseUrl}}/orders/${r}?expand=items`,
      headers: [{ id: "h1", key: "Accept", value: "application/json" }, { id: "h2", key: "X-Trace", value: `trace-${r}` }],
      params: [{ id: "p1", key: "expand", value: "items" }],
      body: { mode: r % 3 === 0 ? "raw" : "none", raw: JSON.stringify({ order: r, lines: Array.from({ length: 8 }, (_, n) => ({ sku: `SKU-${n}`, qty: n })) }) },
      auth: { type: "bearer", token: "{{token}}" },
      scripts: { preRequest: "", postResponse: "pm.test('ok', () => pm.response.to.have.status(200));" },
    });
  }
  return items;
}

async function firstPull(): Promise<{ ms: number; items: number }> {
  const workspaceId = id(0, 9);
  const keyRing = new MapKeyRing().set(workspaceId, 1, newKey());
  const sealed = sealedWorkspace(workspaceId, keyRing);
  // Replies are parsed from JSON text and checked against their record, as the REST client does.
  const pages: string[] = [];
  for (let start = 0; start < sealed.length; start += 500) {
    const page = sealed.slice(start, start + 500);
    const reply: ItemChangesResponse = { items: page, nextSince: page.at(-1)!.seq, hasMore: start + 500 < sealed.length, workspaceSeq: sealed.length };
    pages.push(JSON.stringify(reply));
  }
  const api: SyncApi = {
    items: {
      changes: async (_ws: string, since: number) => ItemChangesResponse.parse(JSON.parse(pages[Math.ceil(since / 500)]!)),
      batch: async () => ({ results: [], workspaceSeq: 0 }),
    },
  };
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
