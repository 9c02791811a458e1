// @vitest-environment node
import type { WorkspaceItem } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { generateWorkspaceKey } from "../crypto/workspace-keys";
import { historyEntry, itemDto, newId, upsertOp } from "../test/local-store-fixtures";
import { SqliteFileDatabase } from "../test/sqlite-file-database";
import type { LocalStore } from "./local-store";
import { acceptedEnvelopesKey, HISTORY_LIMIT, keyPinsKey, memberKeyPinsKey, workspaceKvKeys } from "./local-store-limits";
import { createMemoryLocalStore } from "./memory-local-store";
import { createRowCipher } from "./row-cipher";
import { createSqliteLocalStore } from "./sqlite-local-store";

beforeAll(readyCrypto);

const openDatabases: SqliteFileDatabase[] = [];
afterEach(() => openDatabases.splice(0).forEach((db) => db.close()));

// Both stores answer the sync engine and the device stores alike; only where the data lives differs.
const kinds = [
  {
    kind: "database",
    open(): LocalStore {
      const db = new SqliteFileDatabase();
      openDatabases.push(db);
      return createSqliteLocalStore({ db, cipher: createRowCipher(generateWorkspaceKey()), userId: newId() });
    },
  },
  { kind: "memory", open: (): LocalStore => createMemoryLocalStore() },
];

const byId = <T extends { id: string }>(list: T[]) => [...list].sort((a, b) => a.id.localeCompare(b.id));

describe.each(kinds)("the $kind store", ({ open }) => {
  it("gives back the saved items of a workspace under that workspace, the last of a repeated id winning", async () => {
    const { persistence } = open();
    const [ws, otherWs] = [newId(), newId()];
    const deleted = itemDto(ws, { deleted: true, payload: null, parentId: null, collectionId: null, type: "environment" });
    const first = itemDto(ws);
    const renamed = { ...first, version: 4, sortKey: "a1" };
    // An item listed under the wrong workspace is still kept under the one it was saved for.
    const foreign = itemDto(otherWs);
    await persistence.saveItems(ws, [first, deleted, renamed, foreign]);
    await persistence.saveItems(otherWs, [itemDto(otherWs)]);

    expect(byId(await persistence.loadItems(ws))).toEqual(byId([renamed, deleted, { ...foreign, workspaceId: ws }]));
    expect(await persistence.loadItems(newId())).toEqual([]);
  });

  it("keeps one sequence number per workspace, 0 until one is set", async () => {
    const { persistence } = open();
    const [ws, otherWs] = [newId(), newId()];
    expect(await persistence.getLastSeq(ws)).toBe(0);
    await persistence.setLastSeq(ws, 41);
    await persistence.setLastSeq(ws, 42);
    await persistence.setLastSeq(otherWs, 7);
    expect([await persistence.getLastSeq(ws), await persistence.getLastSeq(otherWs)]).toEqual([42, 7]);
  });

  it("keeps own item states entry by entry per workspace: none until one is saved, each entry in place of its last, null or keeping only others lets it go", async () => {
    const { ownStates } = open().persistence;
    const [ws, otherWs, item, other] = [newId(), newId(), newId(), newId()];
    expect(await ownStates.load(ws)).toBeNull();
    await ownStates.save(ws, { [item]: [12, 3], [other]: [13, 1] });
    await ownStates.save(ws, { [item]: [15, 4] });
    await ownStates.save(otherWs, { [item]: [2, 1] });
    expect([await ownStates.load(ws), await ownStates.load(otherWs)]).toEqual([{ [item]: [15, 4], [other]: [13, 1] }, { [item]: [2, 1] }]);
    await ownStates.keepOnly(ws, { [other]: [14, 2] });
    expect([await ownStates.load(ws), await ownStates.load(otherWs)]).toEqual([{ [other]: [14, 2] }, { [item]: [2, 1] }]);
    await ownStates.save(ws, { [item]: null, [other]: null });
    expect([await ownStates.load(ws), await ownStates.load(otherWs)]).toEqual([null, { [item]: [2, 1] }]);
  });

  it("keeps what is shown of items held out of the view entry by entry per workspace, null letting one go", async () => {
    const { heldBack } = open().persistence;
    const [ws, otherWs] = [newId(), newId()];
    const shown = (workspaceId: string) => ({ ...itemDto(workspaceId), payload: { name: "Orders" } }) as unknown as WorkspaceItem;
    const [folder, other] = [shown(ws), shown(ws)];
    expect(await heldBack.load(ws)).toEqual({});
    await heldBack.save(ws, { [folder.id]: folder, [other.id]: other });
    await heldBack.save(otherWs, { [folder.id]: { ...folder, workspaceId: otherWs } });
    await heldBack.save(ws, { [other.id]: null });
    expect([await heldBack.load(ws), await heldBack.load(otherWs)]).toEqual([{ [folder.id]: folder }, { [folder.id]: { ...folder, workspaceId: otherWs } }]);
  });

  it("numbers outbox records in order, never reusing an id, and counts failed attempts", async () => {
    const { outbox } = open().persistence;
    const [ws, otherWs] = [newId(), newId()];
    const written = [];
    for (let n = 0; n < 5; n++) written.push(await outbox.add(ws, { ops: [upsertOp(`a${n}`)], createdAt: `2026-03-01T10:00:0${n}.000Z` }));
    expect(written.map((record) => record.id)).toEqual([1, 2, 3, 4, 5]);
    expect(written[0]).toEqual({ id: 1, workspaceId: ws, ops: written[0]!.ops, createdAt: "2026-03-01T10:00:00.000Z", attempts: 0, lastError: null });
    for (const record of written) await outbox.remove(record.id);

    const next = await outbox.add(ws, { ops: [upsertOp(), upsertOp("b0")], createdAt: "2026-03-01T11:00:00.000Z" });
    const elsewhere = await outbox.add(otherWs, { ops: [upsertOp()], createdAt: "2026-03-01T11:00:01.000Z" });
    const last = await outbox.add(ws, { ops: [], createdAt: "2026-03-01T11:00:02.000Z" });
    expect([next.id, elsewhere.id, last.id]).toEqual([6, 7, 8]);

    await outbox.markFailed(next.id, "NETWORK_ERROR");
    await outbox.markFailed(next.id, "INTERNAL");
    expect(await outbox.peek(ws)).toEqual([{ ...next, attempts: 2, lastError: "INTERNAL" }, last]);
    expect(await outbox.peek(otherWs)).toEqual([elsewhere]);
  });

  it("rewrites records in place, keeping their order, and adds the others after every record", async () => {
    const { outbox } = open().persistence;
    const ws = newId();
    const [first, second] = [
      await outbox.add(ws, { ops: [upsertOp("a")], createdAt: "2026-03-01T10:00:00.000Z" }),
      await outbox.add(ws, { ops: [upsertOp("b")], createdAt: "2026-03-01T10:00:01.000Z" }),
    ];
    const written = await outbox.write(ws, [
      { id: first.id, ops: [upsertOp("a2")], createdAt: first.createdAt, attempts: 1, lastError: "SEND_BEGUN" },
      { ops: [upsertOp("c")], createdAt: "2026-03-01T10:00:02.000Z" },
      { ops: [upsertOp("d")], createdAt: "2026-03-01T10:00:03.000Z" },
    ]);
    expect(written.map((record) => record.id)).toEqual([first.id, second.id + 1, second.id + 2]);
    expect((await outbox.peek(ws)).map((record) => [record.id, record.ops.map((op) => (op.op === "upsert" ? op.sortKey : "")), record.attempts, record.lastError])).toEqual([
      [first.id, ["a2"], 1, "SEND_BEGUN"],
      [second.id, ["b"], 0, null],
      [second.id + 1, ["c"], 0, null],
      [second.id + 2, ["d"], 0, null],
    ]);
  });

  it("lists history entries without their kept bodies, which it reads one at a time", async () => {
    const store = open();
    const ws = newId();
    const kept = historyEntry(ws, { createdAt: "2026-03-01T10:00:00.000Z" });
    const none = historyEntry(ws, { createdAt: "2026-03-01T11:00:00.000Z", responseBodyPreview: null });
    for (const entry of [kept, none]) await store.history.add(entry);
    const listings = await store.history.listings(ws);
    expect(listings).toEqual((await store.history.list(ws)).map(({ responseBodyPreview: _kept, ...listing }) => listing));
    expect(listings.map((entry) => entry.id)).toEqual([none.id, kept.id]);
    expect(listings[0]).not.toHaveProperty("responseBodyPreview");
    expect(await store.history.preview(kept.id)).toBe(kept.responseBodyPreview);
    expect(await store.history.preview(none.id)).toBeNull();
    await store.history.remove(kept.id);
    expect(await store.history.preview(kept.id)).toBeNull();
  });

  it("keeps the newest history entries of a workspace, the later of equal times counting as newer", async () => {
    const store = open();
    const [ws, otherWs] = [newId(), newId()];
    const other = historyEntry(otherWs, { createdAt: "2020-01-01T00:00:00.000Z" });
    await store.history.add(other);
    const sameTime = "2026-03-01T10:00:00.000Z";
    const entries = Array.from({ length: HISTORY_LIMIT }, (_, n) =>
      historyEntry(ws, { createdAt: n < 2 ? sameTime : new Date(Date.parse(sameTime) + n * 1000).toISOString() }),
    );
    for (const entry of entries) await store.history.add(entry);
    expect(await store.history.list(ws)).toHaveLength(HISTORY_LIMIT);

    // The two oldest share their time; the one written first goes.
    await store.history.add(historyEntry(ws, { createdAt: "2030-01-01T00:00:00.000Z", response: null, responseBodyPreview: null, status: null, error: "Could not connect" }));
    const listed = await store.history.list(ws);
    expect(listed).toHaveLength(HISTORY_LIMIT);
    expect(listed[0]).toMatchObject({ createdAt: "2030-01-01T00:00:00.000Z", response: null, responseBodyPreview: null, error: "Could not connect" });
    expect(listed.at(-1)).toEqual(entries[1]);
    expect(listed.map((entry) => entry.id)).not.toContain(entries[0]!.id);
    expect(await store.history.list(otherWs)).toEqual([other]);

    const removed = entries[500]!.id;
    await store.history.remove(removed);
    expect((await store.history.list(ws)).map((entry) => entry.id)).not.toContain(removed);
    await store.history.clear(ws);
    expect(await store.history.list(ws)).toEqual([]);
    expect(await store.history.list(otherWs)).toEqual([other]);
    // A thousand writes of two statements each: the time allowed is for a busy machine, not a target.
  });

  it("keeps kv texts until they are deleted", async () => {
    const { kv } = open();
    expect(await kv.get("me")).toBeNull();
    await kv.set("me", '{"id":"u"}');
    await kv.set("workspaces", "[]");
    await kv.set("me", '{"id":"u2"}');
    await kv.delete("workspaces");
    expect([await kv.get("me"), await kv.get("workspaces")]).toEqual(['{"id":"u2"}', null]);
  });

  it("merges accepted states entry by entry: a write never lowers a version, loosens a binding or drops a nonce", async () => {
    const { acceptedStates } = open();
    const [ws, otherWs, a, b, c, d] = [newId(), newId(), newId(), newId(), newId(), newId()];
    expect(await acceptedStates.load(ws)).toBeNull();
    await acceptedStates.save(ws, { [a]: [3, true], [b]: [1, false], [d]: [1, false, { n1: 1 }] });
    await acceptedStates.save(ws, { [a]: [2, false], [b]: [4, false], [c]: [1, true, { n2: 1 }], [d]: [2, false, { n1: 2, n3: 2 }] });
    await acceptedStates.save(otherWs, { [a]: [9, false] });
    expect(await acceptedStates.load(ws)).toEqual({ [a]: [3, true], [b]: [4, false], [c]: [1, true], [d]: [2, false, { n1: 1, n3: 2 }] });
    expect(await acceptedStates.load(otherWs)).toEqual({ [a]: [9, false] });
    await acceptedStates.save(ws, { [d]: [3, true] });
    expect((await acceptedStates.load(ws))?.[d]).toEqual([3, true]);
  });

  it("forgets everything of one workspace but its pins and the versions it accepted, and nothing of another", async () => {
    const store = open();
    const [ws, kept] = [newId(), newId()];
    for (const workspaceId of [ws, kept]) {
      await store.persistence.saveItems(workspaceId, [itemDto(workspaceId)]);
      await store.persistence.setLastSeq(workspaceId, 9);
      await store.persistence.outbox.add(workspaceId, { ops: [upsertOp()], createdAt: "2026-03-01T10:00:00.000Z" });
      await store.history.add(historyEntry(workspaceId));
      await store.favourites.replace(workspaceId, [newId()]);
      for (const key of workspaceKvKeys(workspaceId)) await store.kv.set(key, "value");
      await store.persistence.ownStates.save(workspaceId, { [newId()]: [3, 1] });
      const held = { ...itemDto(workspaceId), payload: { name: "Held" } } as unknown as WorkspaceItem;
      await store.persistence.heldBack.save(workspaceId, { [held.id]: held });
      await store.acceptedStates.save(workspaceId, { [newId()]: [2, true] });
    }
    await store.kv.set("me", "user");
    const pins = [keyPinsKey(ws), memberKeyPinsKey(ws), acceptedEnvelopesKey(ws)];
    for (const key of pins) await store.kv.set(key, "pinned");

    await store.forgetWorkspace(ws);

    const contents = async (workspaceId: string) => ({
      items: (await store.persistence.loadItems(workspaceId)).length,
      seq: await store.persistence.getLastSeq(workspaceId),
      outbox: (await store.persistence.outbox.peek(workspaceId)).length,
      ownStates: Object.keys((await store.persistence.ownStates.load(workspaceId)) ?? {}).length,
      heldBack: Object.keys(await store.persistence.heldBack.load(workspaceId)).length,
      history: (await store.history.list(workspaceId)).length,
      favourites: (await store.favourites.list(workspaceId)).length,
      acceptedStates: Object.keys((await store.acceptedStates.load(workspaceId)) ?? {}).length,
      kv: (await Promise.all(workspaceKvKeys(workspaceId).map((key) => store.kv.get(key)))).filter((v) => v !== null).length,
    });
    expect(await contents(ws)).toEqual({ items: 0, seq: 0, outbox: 0, ownStates: 1, heldBack: 0, history: 0, favourites: 0, acceptedStates: 1, kv: 0 });
    expect(await contents(kept)).toEqual({ items: 1, seq: 9, outbox: 1, ownStates: 1, heldBack: 1, history: 1, favourites: 1, acceptedStates: 1, kv: workspaceKvKeys(kept).length });
    expect(await store.kv.get("me")).toBe("user");
    expect(await Promise.all(pins.map((key) => store.kv.get(key)))).toEqual(["pinned", "pinned", "pinned"]);
  });

  it("hands out copies, so changing what came back or what went in changes nothing stored", async () => {
    const store = open();
    const ws = newId();
    const item = itemDto(ws);
    await store.persistence.saveItems(ws, [item]);
    item.sortKey = "zz";
    const [loaded] = await store.persistence.loadItems(ws);
    loaded!.version = 99;
    expect((await store.persistence.loadItems(ws))[0]).toMatchObject({ sortKey: "a0", version: 3 });

    const entry = historyEntry(ws);
    await store.history.add(entry);
    entry.name = "changed";
    (await store.history.list(ws))[0]!.url = "changed";
    expect((await store.history.list(ws))[0]).toMatchObject({ name: "List users", url: "https://api.example.test/users?page=2" });
  });
});
