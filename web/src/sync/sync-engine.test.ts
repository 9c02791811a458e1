// @vitest-environment node
import { payloadSchemas, RequestPayload, sealItemPayload, type ItemOp, type WorkspaceItem } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { ApiError, networkError } from "../api/api-error";
import { generateWorkspaceKey } from "../crypto/workspace-keys";
import { createMemoryPersistence } from "../platform/memory-local-store";
import { createRowCipher } from "../platform/row-cipher";
import { createSqliteLocalStore } from "../platform/sqlite-local-store";
import { SqliteFileDatabase } from "../test/sqlite-file-database";
import type { ConflictEvent, ItemErrorEvent } from "./sync-types";
import { engineFixture, opSummary, settle, USER_ID } from "./testing/engine-fixture";
import { eventually } from "../test/wait-bound";

beforeAll(readyCrypto);
afterEach(() => vi.useRealTimers());

const name = (item: WorkspaceItem | undefined) => (item?.payload as { name?: string } | null | undefined)?.name;

/** A loaded engine holding one collection the server has confirmed. */
async function withCollection(setup: Parameters<typeof engineFixture>[0] = {}) {
  const fixture = engineFixture(setup);
  await fixture.engine.load();
  const collection = fixture.engine.createCollection("Shop API");
  await settle(fixture.engine);
  fixture.api.sentBatches.length = 0;
  return { ...fixture, collection };
}

describe("edits become batched operations", () => {
  it.each([
    {
      case: "created and deleted before sending leaves nothing",
      edit: (e: Awaited<ReturnType<typeof withCollection>>) => {
        const request = e.engine.createRequest(e.collection.id, { name: "Temp" });
        e.engine.remove(request.id);
      },
      sent: () => [] as Array<{ op: string; baseVersion: number; name?: string }>,
    },
    {
      case: "created and edited twice sends one upsert on version 0 with the last payload",
      edit: (e: Awaited<ReturnType<typeof withCollection>>) => {
        const request = e.engine.createRequest(e.collection.id, { name: "Draft" });
        e.engine.rename(request.id, "Second");
        e.engine.rename(request.id, "Final");
      },
      sent: () => [{ op: "upsert", baseVersion: 0, name: "Final" }],
    },
  ])("$case", async ({ edit, sent }) => {
    const fixture = await withCollection();
    const release = fixture.api.holdNextBatch();
    // The first edit goes out alone; the rest wait in the next batch while it is in flight.
    fixture.engine.rename(fixture.collection.id, "Shop API v2");
    edit(fixture);
    release();
    await settle(fixture.engine);
    const [first, ...rest] = fixture.api.sentBatches;
    expect(opSummary(first!)).toEqual([{ op: "upsert", id: fixture.collection.id, baseVersion: 1 }]);
    const later = rest.flat().map((op) => ({
      op: op.op,
      baseVersion: op.baseVersion,
      name: op.op === "upsert" ? name(fixture.engine.get(op.id)) : undefined,
    }));
    expect(later).toEqual(sent().map((each) => ({ name: undefined, ...each })));
  });

  it("chains base versions across batches while the earlier one is in flight", async () => {
    const { engine, api, collection } = await withCollection();
    const release = api.holdNextBatch();
    engine.rename(collection.id, "One");
    await eventually(() => expect(api.sentBatches).toHaveLength(1));
    engine.rename(collection.id, "Two");
    engine.remove(collection.id);
    release();
    await settle(engine);
    expect(api.sentBatches.map(opSummary)).toEqual([
      [{ op: "upsert", id: collection.id, baseVersion: 1 }],
      [{ op: "delete", id: collection.id, baseVersion: 2 }],
    ]);
    expect(api.stored.get(collection.id)).toMatchObject({ deleted: true, version: 3 });
  });

  it("queues a delete on base version 4 behind an upsert on 3 that is in flight", async () => {
    const { engine, api, collection } = await withCollection();
    for (const next of ["A", "B"]) {
      engine.rename(collection.id, next);
      await settle(engine);
    }
    const release = api.holdNextBatch();
    engine.rename(collection.id, "C");
    await eventually(() => expect(api.sentBatches.at(-1)?.[0]?.baseVersion).toBe(3));
    engine.remove(collection.id);
    release();
    await settle(engine);
    expect(opSummary(api.sentBatches.at(-1)!)).toEqual([{ op: "delete", id: collection.id, baseVersion: 4 }]);
  });

  it("sends 250 edited items as batches of 100, 100 and 50, one after another", async () => {
    const { engine, api, collection } = await withCollection();
    let inFlight = 0;
    let mostInFlight = 0;
    const accept = async (ops: ItemOp[]) => {
      inFlight += 1;
      mostInFlight = Math.max(mostInFlight, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 1));
      inFlight -= 1;
      return api.apply(ops);
    };
    api.answerBatches(accept, accept, accept);
    const release = api.holdNextBatch();
    engine.rename(collection.id, "Busy");
    for (let n = 0; n < 250; n++) engine.createRequest(collection.id, { name: `Request ${n}` });
    release();
    await settle(engine);
    expect(api.sentBatches.map((ops) => ops.length)).toEqual([1, 100, 100, 50]);
    expect(mostInFlight).toBe(1);
    expect(engine.orderedChildren(collection.id).map(name)).toEqual(Array.from({ length: 250 }, (_, n) => `Request ${n}`));
  });

  it("commits edits made together once as they end, even when the edit throws, and never into the batch in flight", async () => {
    const { engine, api, persistence, collection } = await withCollection();
    const write = vi.spyOn(persistence.outbox, "write");
    const release = api.holdNextBatch();
    engine.rename(collection.id, "Busy");
    expect(() =>
      engine.editTogether(() => {
        for (let n = 0; n < 150; n++) engine.createRequest(collection.id, { name: `Request ${n}` });
        throw new Error("stopped half-way");
      }),
    ).toThrow("stopped half-way");
    release();
    await settle(engine);
    expect(api.sentBatches.map((ops) => ops.length)).toEqual([1, 100, 50]);
    // The rename's record, then the two the edits were cut into, in one write: none for each edit.
    expect(write.mock.calls.map(([, batches]) => batches.length)).toEqual([1, 2]);
    expect(engine.orderedChildren(collection.id)).toHaveLength(150);
  });

  it("moves an item into another collection with one upsert and new collection ids below it", async () => {
    const { engine, api, collection } = await withCollection();
    const folder = engine.createFolder(collection.id, "Orders")!;
    const inner = engine.createFolder(folder.id, "Inner")!;
    const request = engine.createRequest(inner.id);
    const other = engine.createCollection("Billing");
    await settle(engine);
    api.sentBatches.length = 0;
    expect(engine.move(folder.id, other.id, null)).toBeNull();
    await settle(engine);
    expect(api.sentBatches.map(opSummary)).toEqual([[{ op: "upsert", id: folder.id, baseVersion: 1 }]]);
    for (const id of [folder.id, inner.id, request.id]) expect(engine.get(id)?.collectionId).toBe(other.id);
  });

  it.each([
    ["a collection under a folder", "collection", "folder", "invalid_parent"],
    ["a folder into itself", "folder", "self", "cycle"],
  ] as const)("refuses moving %s", async (_case, moved, target, refusal) => {
    const { engine, collection } = await withCollection();
    const folder = engine.createFolder(collection.id, "F")!;
    const item = moved === "collection" ? collection : folder;
    expect(engine.move(item.id, target === "self" ? folder.id : folder.id, null)).toBe(refusal);
  });

  it("duplicates a subtree right after the source, with new ids and ' Copy' on the top name only", async () => {
    const { engine, collection } = await withCollection();
    const folder = engine.createFolder(collection.id, "Orders")!;
    engine.createRequest(folder.id, { name: "List" });
    const after = engine.createRequest(collection.id, { name: "After" });
    const copy = engine.duplicate(folder.id)!;
    expect(engine.orderedChildren(collection.id).map(name)).toEqual(["Orders", "Orders Copy", "After"]);
    expect(copy.id).not.toBe(folder.id);
    expect(engine.orderedChildren(copy.id).map(name)).toEqual(["List"]);
    expect(engine.orderedChildren(copy.id)[0]!.collectionId).toBe(collection.id);
    expect(after.sortKey > copy.sortKey).toBe(true);
  });
});

describe("the name of a duplicate", () => {
  it.each([
    { length: 196, copy: `${"n".repeat(196)} Cop` },
    { length: 197, copy: `${"n".repeat(197)} Co` },
    { length: 199, copy: "n".repeat(199) },
    { length: 200, copy: "n".repeat(200) },
  ])("of a $length-character name stays within a name's bound and reads back", async ({ length, copy }) => {
    const { engine, collection } = await withCollection();
    const request = engine.createRequest(collection.id, { name: "n".repeat(length) })!;
    const duplicate = engine.duplicate(request.id)!;
    expect(name(duplicate)).toBe(copy);
    // What the copy holds is a valid request document, so it seals and reads back as itself.
    expect(RequestPayload.safeParse(duplicate.payload).success).toBe(true);
  });
});

describe("reconciling the server's answers", () => {
  it("absorbs a conflict whose server payload equals ours under the same parent, even with another sort key", async () => {
    const { engine, api, collection, keyRing, workspaceId } = await withCollection();
    const conflicts: ConflictEvent[] = [];
    engine.onConflict((event) => conflicts.push(event));
    const request = engine.createRequest(collection.id, { name: "Same" });
    await settle(engine);
    const mine = engine.get(request.id)!;
    const release = api.holdNextBatch();
    engine.rename(request.id, "Edited");
    const edited = engine.get(request.id)!;
    // Another device made the same edit first and moved the item.
    const context = { workspaceId, itemId: request.id, type: "request" as const, keyRing, state: { version: mine.version + 1, parentId: collection.id } };
    api.apply([{ op: "upsert", id: request.id, type: "request", parentId: collection.id, sortKey: "a5", payload: sealItemPayload(context, edited.payload), baseVersion: mine.version }]);
    release();
    await settle(engine);
    expect(conflicts).toEqual([]);
    expect(engine.get(request.id)).toMatchObject({ version: 2, sortKey: "a5" });
    expect(name(engine.get(request.id))).toBe("Edited");
  });

  it("raises a conflict event with both sides and drops our pending operations when they differ", async () => {
    const { engine, api, collection, keyRing, workspaceId } = await withCollection();
    const conflicts: ConflictEvent[] = [];
    engine.onConflict((event) => conflicts.push(event));
    const context = { workspaceId, itemId: collection.id, type: "collection" as const, keyRing, state: { version: 2, parentId: null } };
    api.apply([{ op: "upsert", id: collection.id, type: "collection", parentId: null, sortKey: collection.sortKey, payload: sealItemPayload(context, { ...collection.payload, name: "Theirs" }), baseVersion: 1 }]);
    engine.rename(collection.id, "Mine");
    await settle(engine);
    expect(conflicts).toHaveLength(1);
    expect(name(conflicts[0]!.local)).toBe("Mine");
    expect(name(conflicts[0]!.current)).toBe("Theirs");
    expect(name(engine.get(collection.id))).toBe("Theirs");
    expect(engine.hasPendingChanges(collection.id)).toBe(false);
    // Keep mine: sent on top of the server's version.
    engine.keepMine(collection.id, conflicts[0]!.local!.payload!);
    await settle(engine);
    expect(opSummary(api.sentBatches.at(-1)!)).toEqual([{ op: "upsert", id: collection.id, baseVersion: 2 }]);
    expect(name(engine.get(collection.id))).toBe("Mine");
  });

  it("gives the conflict the item as it was before the waiting edits, not a newer state pulled while they waited", async () => {
    const { engine, api, collection, keyRing, workspaceId } = await withCollection();
    const conflicts: ConflictEvent[] = [];
    engine.onConflict((event) => conflicts.push(event));
    const theirs = (version: number, name: string) => {
      const context = { workspaceId, itemId: collection.id, type: "collection" as const, keyRing, state: { version: version + 1, parentId: null } };
      api.apply([{ op: "upsert", id: collection.id, type: "collection", parentId: null, sortKey: collection.sortKey, payload: sealItemPayload(context, { ...collection.payload, name }), baseVersion: version }]);
    };
    api.answerBatches(networkError(new TypeError("offline")));
    engine.rename(collection.id, "Mine");
    await settle(engine);
    engine.rename(collection.id, "Mine again");
    // Pulled while the edits wait: it becomes the confirmed state, but the user never saw it.
    theirs(1, "Theirs");
    await engine.pull();
    await settle(engine);
    expect(conflicts).toHaveLength(1);
    expect(name(conflicts[0]!.current)).toBe("Theirs");
    expect(conflicts[0]!.base).toMatchObject({ version: 1 });
    expect(name(conflicts[0]!.base)).toBe("Shop API");
  });

  it.each([
    ["reverts a rename to the confirmed name", "rename"],
    ["removes an item created here that the server never took", "create"],
  ] as const)("on an item error %s", async (_case, edit) => {
    const { engine, api, collection } = await withCollection();
    const errors: ItemErrorEvent[] = [];
    engine.onError((event) => errors.push(event));
    const refuse = (ops: ItemOp[]) => ops.map((op) => ({ status: "error" as const, id: op.id, code: "FORBIDDEN", message: "You can't change items in this workspace." }));
    api.answerBatches(refuse);
    const id = edit === "rename" ? collection.id : engine.createRequest(collection.id, { name: "New one" }).id;
    if (edit === "rename") engine.rename(id, "Refused name");
    await settle(engine);
    expect(errors).toEqual([expect.objectContaining({ id, code: "FORBIDDEN", message: "You can't change items in this workspace." })]);
    expect(name(errors[0]!.local)).toBe(edit === "rename" ? "Refused name" : "New one");
    if (edit === "rename") expect(name(engine.get(id))).toBe("Shop API");
    else expect(engine.get(id)).toBeUndefined();
    expect(engine.hasPendingChanges(id)).toBe(false);
  });

  it("absorbs the conflict of a replayed batch whose first reply was lost", async () => {
    const { engine, api, collection } = await withCollection();
    const conflicts: ConflictEvent[] = [];
    engine.onConflict((event) => conflicts.push(event));
    // The server applies the batch, but the reply never arrives.
    api.answerBatches((ops) => {
      api.apply(ops);
      throw networkError(new TypeError("connection reset"));
    });
    engine.rename(collection.id, "Renamed");
    await settle(engine);
    expect(engine.getSnapshot().status).toBe("offline");
    await engine.retryNow();
    await settle(engine);
    expect(api.sentBatches.map(opSummary)).toEqual([
      [{ op: "upsert", id: collection.id, baseVersion: 1 }],
      [{ op: "upsert", id: collection.id, baseVersion: 1 }],
    ]);
    expect(conflicts).toEqual([]);
    expect(engine.get(collection.id)).toMatchObject({ version: 2 });
    expect(engine.getSnapshot()).toMatchObject({ status: "idle", lastErrorCode: null });
  });
});

describe("pulling", () => {
  it("pages while the server says there is more and keeps pending edits over pulled states", async () => {
    const { engine, api, collection, keyRing, workspaceId } = await withCollection();
    api.pageSize = 3;
    // As another device seals them: for the version each upsert gives its root collection.
    const seal = (id: string, value: object, version = 1) =>
      sealItemPayload({ workspaceId, itemId: id, type: "collection", keyRing, state: { version, parentId: null } }, { name: "x", ...value });
    const ops: ItemOp[] = Array.from({ length: 7 }, (_, n) => {
      const id = `0190cccc-0000-7000-8000-00000000000${n}`;
      return { op: "upsert", id, type: "collection", parentId: null, sortKey: `b0${n}`, payload: seal(id, { name: `Theirs ${n}` }), baseVersion: 0 };
    });
    api.apply(ops);
    const release = api.holdNextBatch();
    engine.rename(collection.id, "Mine, pending");
    api.apply([{ op: "upsert", id: collection.id, type: "collection", parentId: null, sortKey: "a0", payload: seal(collection.id, { name: "Theirs" }, 2), baseVersion: 1 }]);
    const pullsBefore = api.pulls.length;
    await engine.pull();
    expect(api.pulls.length - pullsBefore).toBe(3);
    expect(engine.getSnapshot().lastSeq).toBe(api.seq);
    expect(engine.children(null).filter((item) => name(item)?.startsWith("Theirs "))).toHaveLength(7);
    expect(name(engine.get(collection.id))).toBe("Mine, pending");
    release();
    await settle(engine);
  });

  it("fetches no more than one page ahead of what the device has stored, however slow its store", async () => {
    const first = engineFixture();
    await first.engine.load();
    const collection = first.engine.createCollection("Orders API");
    first.engine.editTogether(() => {
      for (let n = 0; n < 59; n++) first.engine.createRequest(collection.id, { name: `Request ${n}` });
    });
    await settle(first.engine);
    first.api.pageSize = 10;
    // Each page's write finishes only a turn after it began: a store slower than the server.
    const persistence = createMemoryPersistence();
    let stored = 0;
    const slowStore = {
      ...persistence,
      saveItems: async (workspaceId: string, items: Parameters<typeof persistence.saveItems>[1]) => {
        await new Promise((resolve) => setImmediate(resolve));
        await persistence.saveItems(workspaceId, items);
        stored += 1;
      },
    };
    // For each page asked for, how many pages it is ahead of the last one stored.
    const ahead: number[] = [];
    const changes = first.api.items.changes;
    first.api.items.changes = (...args) => {
      ahead.push(ahead.length + 1 - stored);
      return changes(...args);
    };
    const { engine } = engineFixture({ api: first.api, persistence: slowStore, keyRing: first.keyRing, workspaceId: first.workspaceId });
    await engine.load();
    await engine.settled();
    expect(ahead).toHaveLength(6);
    expect(Math.max(...ahead)).toBeLessThanOrEqual(2);
    expect((await persistence.loadItems(first.workspaceId)).length).toBe(60);
  });

  it("ignores a pulled state older than the confirmed one", async () => {
    const { engine, api, collection } = await withCollection();
    engine.rename(collection.id, "Two");
    await settle(engine);
    const stale = { ...api.stored.get(collection.id)!, version: 1, seq: api.seq + 1 };
    api.seq += 1;
    api.stored.set(collection.id, stale);
    await engine.pull();
    expect(engine.get(collection.id)).toMatchObject({ version: 2 });
  });

  it("tells its listeners of every pull the server answered, the one after a save too, and of none that failed", async () => {
    const { engine, api, collection } = await withCollection();
    const heard = vi.fn();
    engine.onPullDone(heard);
    await engine.pull();
    expect(heard).toHaveBeenCalledTimes(1);
    engine.rename(collection.id, "Shop API v2");
    await settle(engine);
    expect(heard).toHaveBeenCalledTimes(2);
    api.failPulls(networkError(new TypeError("fetch failed")));
    await engine.pull();
    expect(heard).toHaveBeenCalledTimes(2);
    engine.dispose();
  });
});

describe("offline and failures", () => {
  it("backs off 2, 4, 8, 16, 32 and then 60 seconds, and one good page resets the count", async () => {
    vi.useFakeTimers();
    const { engine, api } = engineFixture();
    await engine.load();
    const down = () => networkError(new TypeError("fetch failed"));
    api.failPulls(...Array.from({ length: 7 }, down));
    const retries: number[] = [];
    let last = Date.now();
    await engine.pull();
    for (let n = 0; n < 7; n++) {
      const pulls = api.pulls.length;
      await vi.advanceTimersToNextTimerAsync();
      expect(api.pulls.length).toBe(pulls + 1);
      retries.push((Date.now() - last) / 1000);
      last = Date.now();
    }
    expect(retries).toEqual([2, 4, 8, 16, 32, 60, 60]);
    expect(engine.getSnapshot().status).toBe("idle");
    api.failPulls(down());
    await engine.pull();
    await vi.advanceTimersToNextTimerAsync();
    expect((Date.now() - last) / 1000).toBe(2);
  });

  it("keeps edits in the stored outbox while offline and sends them on an online event", async () => {
    vi.useFakeTimers();
    const events = new EventTarget();
    const { engine, api, persistence, workspaceId } = engineFixture({ retryEvents: events });
    await engine.load();
    api.answerBatches(networkError(new TypeError("fetch failed")));
    engine.createCollection("Offline");
    await settle(engine);
    expect(engine.getSnapshot()).toMatchObject({ status: "offline", lastErrorCode: "NETWORK_ERROR" });
    engine.createCollection("Also offline");
    await engine.settled();
    expect(api.sentBatches).toHaveLength(1);
    expect((await persistence.outbox.peek(workspaceId)).map((record) => [record.ops.length, record.attempts])).toEqual([[1, 1], [1, 0]]);
    events.dispatchEvent(new Event("online"));
    await eventually(() => expect(engine.getSnapshot().status).toBe("idle"));
    await settle(engine);
    expect(api.sentBatches.map((ops) => ops.length)).toEqual([1, 1, 1]);
    expect(await persistence.outbox.peek(workspaceId)).toEqual([]);
  });

  it("publishes a missing workspace key as an error and sends the kept edit once the key is there", async () => {
    const { engine, api, keyRing, workspaceId } = engineFixture({ keyRing: new (await import("@velorn/shared/crypto/testing/map-key-ring")).MapKeyRing() });
    await engine.load();
    const collection = engine.createCollection("Locked");
    expect(engine.getSnapshot()).toMatchObject({ status: "error", lastErrorCode: "MissingWorkspaceKeyError" });
    expect(engine.hasPendingChanges(collection.id)).toBe(true);
    keyRing.set(workspaceId, 1, generateWorkspaceKey());
    await engine.retry();
    expect(opSummary(api.sentBatches.flat())).toEqual([{ op: "upsert", id: collection.id, baseVersion: 0 }]);
  });

  it("shows a batch the server refused for good with its message, sends it again on retry and drops it on discard", async () => {
    const { engine, api, collection } = await withCollection();
    const refusal = new ApiError(400, "VALIDATION_ERROR", "Duplicate ids in batch");
    api.answerBatches(refusal, refusal);
    engine.rename(collection.id, "Will be refused");
    await settle(engine);
    expect(engine.getSnapshot()).toMatchObject({
      status: "error",
      lastErrorCode: "VALIDATION_ERROR",
      lastErrorMessage: "Duplicate ids in batch",
      refusedBatch: { code: "VALIDATION_ERROR", message: "Duplicate ids in batch", operations: 1 },
    });
    await expect(engine.retry()).rejects.toBe(refusal);
    expect(api.sentBatches.map(opSummary)).toEqual([
      [{ op: "upsert", id: collection.id, baseVersion: 1 }],
      [{ op: "upsert", id: collection.id, baseVersion: 1 }],
    ]);
    await engine.discardRefusedBatch();
    expect(engine.getSnapshot()).toMatchObject({ status: "idle", refusedBatch: null, lastErrorMessage: null });
    expect(name(engine.get(collection.id))).toBe("Shop API");
    expect(engine.hasAnyPendingChanges()).toBe(false);
  });
});

describe("an edit too large to seal", () => {
  it("is refused as it is made, with the user's version and the reason, and later edits of other items still go", async () => {
    const { engine, api, collection } = await withCollection();
    const big = engine.createRequest(collection.id, { name: "Big" });
    const small = engine.createRequest(collection.id, { name: "Small" });
    await settle(engine);
    const refusals: ItemErrorEvent[] = [];
    engine.onError((event) => refusals.push(event));
    const headers = Array.from({ length: 30 }, (_, n) => ({ id: `h${n}`, key: `X-Pasted-${n}`, value: "x".repeat(100_000), description: "", enabled: true }));
    const oversized = { ...engine.get(big.id)!.payload!, name: "Big, pasted", headers } as RequestPayload;
    engine.updatePayload(big.id, oversized);
    engine.rename(small.id, "Small, renamed");
    await settle(engine);

    expect(refusals.map((event) => [event.id, event.code, name(event.local)])).toEqual([[big.id, "PAYLOAD_TOO_LARGE", "Big, pasted"]]);
    expect(refusals[0]!.message).toContain("too large");
    expect(engine.getSnapshot().status).toBe("idle");
    expect([name(engine.get(big.id)), name(engine.get(small.id))]).toEqual(["Big", "Small, renamed"]);
    expect(name(engine.decodeDto(api.stored.get(small.id)!))).toBe("Small, renamed");
  });
});

describe("a batch the user discards after the server refused it for good", () => {
  it.each([
    { case: "an edit", first: "rename" },
    { case: "a create", first: "create" },
  ] as const)("leaves a later edit of the item waiting on the version before $case, so that another device's version meets a conflict", async ({ first }) => {
    const { engine, api, collection, keyRing, workspaceId } = await withCollection();
    const conflicts: ConflictEvent[] = [];
    engine.onConflict((event) => conflicts.push(event));
    const refusal = new ApiError(400, "VALIDATION_ERROR", "Duplicate ids in batch");
    api.answerBatches(refusal, refusal);
    const target = first === "rename" ? collection : engine.createRequest(collection.id, { name: "Draft" });
    if (first === "rename") engine.rename(collection.id, "Refused");
    await settle(engine);
    // The refused batch is never merged into: the next edit waits in a batch of its own, after it.
    engine.rename(target.id, "After the refusal");
    await settle(engine);
    expect(api.sentBatches.map(opSummary).flat()).toEqual([
      { op: "upsert", id: target.id, baseVersion: first === "rename" ? 1 : 0 },
      { op: "upsert", id: target.id, baseVersion: first === "rename" ? 1 : 0 },
    ]);
    if (first === "rename") {
      const context = { workspaceId, itemId: collection.id, type: "collection" as const, keyRing, state: { version: 2, parentId: null } };
      api.apply([{ op: "upsert", id: collection.id, type: "collection", parentId: null, sortKey: collection.sortKey, payload: sealItemPayload(context, { ...collection.payload, name: "Theirs" }), baseVersion: 1 }]);
    }
    await engine.discardRefusedBatch();
    await settle(engine);

    expect(opSummary(api.sentBatches.at(-1)!)).toEqual([{ op: "upsert", id: target.id, baseVersion: first === "rename" ? 1 : 0 }]);
    if (first === "rename") {
      expect(conflicts.map((event) => [name(event.local), name(event.current)])).toEqual([["After the refusal", "Theirs"]]);
      expect(name(api.stored.get(collection.id) && engine.get(collection.id))).toBe("Theirs");
    } else {
      expect(conflicts).toEqual([]);
      expect(api.stored.get(target.id)).toMatchObject({ version: 1 });
      expect(name(engine.get(target.id))).toBe("After the refusal");
    }
  });
  it("leaves nothing to send for an item created in it and deleted after", async () => {
    const { engine, api, collection } = await withCollection();
    const refusal = new ApiError(400, "VALIDATION_ERROR", "Duplicate ids in batch");
    api.answerBatches(refusal, refusal);
    const request = engine.createRequest(collection.id, { name: "Draft" });
    await settle(engine);
    engine.remove(request.id);
    await settle(engine);
    await engine.discardRefusedBatch();
    await settle(engine);
    expect(api.sentBatches).toHaveLength(2);
    expect(engine.hasAnyPendingChanges()).toBe(false);
    expect(engine.getSnapshot()).toMatchObject({ status: "idle", refusedBatch: null });
  });
});

describe("a folder's delete that is dropped", () => {
  it.each([
    { case: "refused for the folder alone", how: "item error" },
    { case: "in a batch the user discards after the server refused it for good", how: "discard" },
  ] as const)("when $case brings the folder back with everything below it", async ({ how }) => {
    const { engine, api, collection } = await withCollection();
    const folder = engine.createFolder(collection.id, "Orders")!;
    const inner = engine.createFolder(folder.id, "Archive")!;
    const request = engine.createRequest(inner.id, { name: "Old orders" });
    await settle(engine);
    if (how === "item error") {
      api.answerBatches((ops) => ops.map((op) => ({ status: "error" as const, id: op.id, code: "FORBIDDEN", message: "You can't change items in this workspace." })));
    } else {
      const refusal = new ApiError(400, "VALIDATION_ERROR", "Duplicate ids in batch");
      api.answerBatches(refusal);
    }
    engine.remove(folder.id);
    await settle(engine);
    if (how === "discard") await engine.discardRefusedBatch();
    expect([folder.id, inner.id, request.id].map((id) => engine.get(id)?.id)).toEqual([folder.id, inner.id, request.id]);
    expect(JSON.stringify(engine.tree())).toContain(request.id);
  });

  it.each([
    { case: "shows a request below it with the user's rename that still waits", own: "rename", shown: [false, "Mine"] },
    { case: "leaves deleted a request below it whose own delete waits", own: "delete", shown: [true, "Old orders"] },
  ] as const)("$case in the same batch, unanswered", async ({ own, shown }) => {
    const { engine, api, collection } = await withCollection();
    const folder = engine.createFolder(collection.id, "Orders")!;
    const request = engine.createRequest(folder.id, { name: "Old orders" });
    await settle(engine);
    // The request's change and then the folder's delete wait in one batch behind one in flight; of
    // that batch only the folder's delete is answered, refused, and the request's change waits.
    const release = api.holdNextBatch();
    engine.rename(collection.id, "Shop API v2");
    if (own === "rename") engine.rename(request.id, "Mine");
    else engine.remove(request.id);
    engine.remove(folder.id);
    const refused = (ops: ItemOp[]) => ops.filter((op) => op.id === folder.id).map((op) => ({ status: "error" as const, id: op.id, code: "FORBIDDEN", message: "You can't delete this folder." }));
    api.answerBatches((ops) => api.apply(ops), refused);
    release();
    await settle(engine);
    expect(api.sentBatches.at(-1)!.map((op) => [op.op, op.id])).toEqual([[own === "rename" ? "upsert" : "delete", request.id], ["delete", folder.id]]);
    const shownRequest = engine.getSnapshot().items.get(request.id);
    expect([engine.get(folder.id)?.deleted, shownRequest?.deleted, name(shownRequest)]).toEqual([false, ...shown]);
  });
});

describe("undecodable items", () => {
  it("cannot be moved, renamed, edited or duplicated", async () => {
    const { engine, api, collection, workspaceId } = await withCollection();
    const foreign = { v: 1 as const, kv: 1, nonce: "A".repeat(32), data: btoa("not sealed for us") };
    const id = "0190dddd-0000-7000-8000-000000000009";
    api.seq += 1;
    api.stored.set(id, {
      id, workspaceId, type: "request", parentId: collection.id, collectionId: collection.id, sortKey: "a5",
      payload: foreign, version: 1, seq: api.seq, deleted: false, updatedAt: "2026-03-01T10:00:00.000Z", updatedBy: USER_ID,
    });
    await engine.pull();
    const item = engine.get(id)!;
    expect(item.decodeError).toEqual(expect.any(String));
    expect(engine.move(id, collection.id, null)).toBe("invalid_parent");
    expect(engine.duplicate(id)).toBeNull();
    engine.rename(id, "New");
    engine.updatePayload(id, { name: "New" } as never);
    expect(engine.get(id)).toBe(item);
    expect(engine.hasPendingChanges(id)).toBe(false);
  });
});

describe("sort keys that grow too long", () => {
  it("re-key the siblings as ordinary moves instead of sending a key over 64 characters", async () => {
    const { engine, api, collection } = await withCollection();
    engine.createRequest(collection.id, { name: "left" });
    const right = engine.createRequest(collection.id, { name: "right" });
    await settle(engine);
    // Alternating inserts into one gap make the keys grow by about one character each.
    // Each new item goes just before `upper`; every other one becomes the new `upper`.
    let upper = right.id;
    for (let n = 0; n < 400; n++) {
      const request = engine.createRequest(collection.id, { name: `n${n}` });
      engine.move(request.id, collection.id, upper);
      if (n % 2 === 1) upper = request.id;
    }
    await settle(engine);
    const ops = api.sentBatches.flat();
    // The re-keying moved the last sibling too, after its creation.
    expect(ops.filter((op) => op.id === right.id).length).toBeGreaterThan(1);
    expect(Math.max(...ops.map((op) => (op.op === "upsert" ? op.sortKey.length : 0)))).toBeLessThanOrEqual(64);
    expect(Math.max(...api.sentBatches.map((batch) => batch.length))).toBeLessThanOrEqual(100);
    const order = engine.orderedChildren(collection.id).map(name);
    expect(order[0]).toBe("left");
    expect(order.at(-1)).toBe("right");
    // Every device ends with the same order: the server holds the keys we hold.
    const serverOrder = [...api.stored.values()].filter((item) => item.parentId === collection.id).sort((a, b) => (a.sortKey < b.sortKey ? -1 : 1)).map((item) => item.id);
    expect(serverOrder).toEqual(engine.orderedChildren(collection.id).map((item) => item.id));
  });
});

describe("siblings whose keys leave no gap", () => {
  /** Another client's request in the collection, with the key it chose. */
  function theirs(fixture: Awaited<ReturnType<typeof withCollection>>, sortKey: string, label: string) {
    const { api, collection, keyRing, workspaceId } = fixture;
    const id = `0190cccc-0000-7000-8000-${String(api.seq).padStart(12, "0")}`;
    const payload = sealItemPayload({ workspaceId, itemId: id, type: "request", keyRing }, RequestPayload.parse({ name: label }));
    api.apply([{ op: "upsert", id, type: "request", parentId: collection.id, sortKey, payload, baseVersion: 0 }]);
    return id;
  }

  const serverOrder = (fixture: Awaited<ReturnType<typeof withCollection>>) =>
    [...fixture.api.stored.values()]
      .filter((item) => item.parentId === fixture.collection.id && !item.deleted)
      .sort((a, b) => (a.sortKey === b.sortKey ? (a.id < b.id ? -1 : 1) : a.sortKey < b.sortKey ? -1 : 1))
      .map((item) => item.id);

  it.each([
    { case: "duplicating the first of two that share a key", keys: ["a1", "a1"], edit: "duplicate" },
    { case: "moving an item between two that share a key", keys: ["a1", "a1"], edit: "move" },
    { case: "appending after another client's key that is too short", keys: ["b"], edit: "create" },
    { case: "appending after another client's key that ends in 0", keys: ["a10"], edit: "create" },
  ] as const)("$case re-keys the siblings and every device sorts alike", async ({ keys, edit }) => {
    const fixture = await withCollection();
    const { engine, collection } = fixture;
    const mover = edit === "move" ? engine.createRequest(collection.id, { name: "mover" }) : null;
    await settle(engine);
    // Other devices appended to the collection before they pulled.
    const ids = keys.map((key, n) => theirs(fixture, key, `theirs ${n}`));
    await engine.pull();
    const [first, second] = engine.orderedChildren(collection.id).filter((item) => ids.includes(item.id));
    let placed: string;
    if (edit === "duplicate") placed = engine.duplicate(first!.id)!.id;
    else if (edit === "move") placed = (expect(engine.move(mover!.id, collection.id, second!.id)).toBeNull(), mover!.id);
    else placed = engine.createRequest(collection.id, { name: "mine" }).id;
    await settle(engine);
    const order = engine.orderedChildren(collection.id).map((item) => item.id);
    expect(order.indexOf(placed)).toBe(edit === "create" ? order.length - 1 : order.indexOf(first!.id) + 1);
    expect(serverOrder(fixture)).toEqual(order);
  });

  it("puts a new collection first before another client's collection with a broken key", async () => {
    const fixture = await withCollection();
    const { engine, api, keyRing, workspaceId } = fixture;
    const id = "0190cccc-0000-7000-8000-0000000000ff";
    const payload = sealItemPayload({ workspaceId, itemId: id, type: "collection", keyRing }, payloadSchemas.collection.parse({ name: "Theirs" }));
    api.apply([{ op: "upsert", id, type: "collection", parentId: null, sortKey: "0", payload, baseVersion: 0 }]);
    await engine.pull();
    const mine = engine.createCollection("Mine");
    await settle(engine);
    expect(engine.orderedChildren(null).filter((item) => item.type === "collection").map((item) => item.id)[0]).toBe(mine.id);
    const stored = [...api.stored.values()].filter((item) => item.type === "collection").sort((a, b) => (a.sortKey < b.sortKey ? -1 : 1));
    expect(stored[0]!.id).toBe(mine.id);
  });
});

describe("hydration from the local database", () => {
  it("removes an empty record a crash left between a change and its removals, and sends only the others", async () => {
    const first = await withCollection();
    first.api.failPulls(networkError(new TypeError("fetch failed")));
    await first.engine.pull();
    first.engine.rename(first.collection.id, "Kept");
    await settle(first.engine);
    first.engine.dispose();
    const [kept] = await first.persistence.outbox.peek(first.workspaceId);
    // What a kill leaves of a change that emptied a record before the record's removal ran.
    const [emptied] = await first.persistence.outbox.write(first.workspaceId, [{ ops: [], createdAt: kept!.createdAt }]);

    const second = engineFixture({ api: first.api, persistence: first.persistence, keyRing: first.keyRing, workspaceId: first.workspaceId });
    await second.engine.load();
    await settle(second.engine);
    expect(first.api.sentBatches.map(opSummary)).toEqual([[{ op: "upsert", id: first.collection.id, baseVersion: 1 }]]);
    expect(second.engine.getSnapshot()).toMatchObject({ status: "idle", refusedBatch: null });
    expect((await first.persistence.outbox.peek(first.workspaceId)).map((record) => record.id)).not.toContain(emptied!.id);
  });

  it("keeps with a stored delete what it took below the item, and sends the server the delete alone", async () => {
    const fixture = await withCollection();
    const request = fixture.engine.createRequest(fixture.collection.id, { name: "Orders" });
    await settle(fixture.engine);
    fixture.api.answerBatches(networkError(new TypeError("fetch failed")));
    fixture.engine.remove(fixture.collection.id);
    await settle(fixture.engine);
    const [stored] = await fixture.persistence.outbox.peek(fixture.workspaceId);
    expect(stored!.ops).toMatchObject([{ op: "delete", id: fixture.collection.id, taken: { ids: [request.id] } }]);

    await fixture.engine.retryNow();
    await settle(fixture.engine);
    expect(fixture.api.sentBatches.at(-1)).toEqual([{ op: "delete", id: fixture.collection.id, baseVersion: 1, seenSeq: expect.any(Number) }]);
    expect(fixture.api.stored.get(fixture.collection.id)).toMatchObject({ deleted: true });
  });

  it.each([
    { case: "as stored", earlier: false },
    { case: "as an earlier version stored it, without what it took", earlier: true },
  ])("reads a waiting folder delete back $case, taking a subfolder whose own accepted rename was never pulled back", async ({ earlier }) => {
    const fixture = await withCollection();
    const { engine, api, persistence, workspaceId } = fixture;
    const top = engine.createFolder(fixture.collection.id, "Top")!;
    const sub = engine.createFolder(top.id, "Sub")!;
    const request = engine.createRequest(sub.id, { name: "Orders" });
    await settle(engine);
    const down = () => networkError(new TypeError("fetch failed"));
    api.failPulls(down());
    engine.rename(sub.id, "Sub, renamed");
    await settle(engine);
    engine.rename(request.id, "Mine");
    engine.remove(top.id);
    await settle(engine);
    engine.dispose();
    if (earlier) {
      const records = await persistence.outbox.peek(workspaceId);
      const withoutTaken = records.map((record) => ({ ...record, ops: record.ops.map(({ taken: _taken, ...op }: ItemOp & { taken?: unknown }) => op as ItemOp) }));
      await persistence.outbox.write(workspaceId, withoutTaken);
    }

    const restarted = engineFixture({ api, persistence, keyRing: fixture.keyRing, workspaceId }).engine;
    api.failPulls(down());
    await restarted.load();
    expect([top, sub, request].map((item) => restarted.getSnapshot().items.get(item.id)?.deleted)).toEqual([true, true, true]);
    restarted.dispose();
  });

  it("replays the stored outbox after a restart and sends it", async () => {
    const db = new SqliteFileDatabase();
    try {
      const store = createSqliteLocalStore({ db, cipher: createRowCipher(generateWorkspaceKey()), userId: USER_ID });
      const first = await withCollection({ persistence: store.persistence });
      const api = first.api;
      // The server goes away; the edits stay in the outbox when the app ends. The edit made while
      // the first send was failing waits for the retry.
      const down = () => networkError(new TypeError("fetch failed"));
      api.answerBatches(down());
      first.engine.rename(first.collection.id, "Renamed offline");
      const request = first.engine.createRequest(first.collection.id, { name: "Made offline" });
      await settle(first.engine);
      first.engine.dispose();

      const second = engineFixture({ api, persistence: store.persistence, keyRing: first.keyRing, workspaceId: first.workspaceId });
      api.failPulls(networkError(new TypeError("fetch failed")));
      await second.engine.load();
      expect(second.engine.getSnapshot()).toMatchObject({ loaded: true, status: "offline" });
      expect(name(second.engine.get(first.collection.id))).toBe("Renamed offline");
      expect(name(second.engine.get(request.id))).toBe("Made offline");
      expect(api.stored.has(request.id)).toBe(false);
      await second.engine.retryNow();
      await settle(second.engine);
      expect(name(second.engine.decodeDto(api.stored.get(first.collection.id)!))).toBe("Renamed offline");
      expect(api.stored.get(request.id)).toMatchObject({ version: 1, parentId: first.collection.id });
      expect(await store.persistence.outbox.peek(first.workspaceId)).toEqual([]);
    } finally {
      db.close();
    }
  });
});

// Another device renames X while this one's edit of X waits; the waiting edit, however rebuilt by
// later edits, must still name the version it was made on, so that the server raises the conflict
// instead of taking it over the other device's rename.
describe("an edit waiting while another device changes the item", () => {
  type Fixture = Awaited<ReturnType<typeof withCollection>>;

  async function withItems(setup: Parameters<typeof engineFixture>[0] = {}) {
    const fixture = await withCollection(setup);
    const x = fixture.engine.createRequest(fixture.collection.id, { name: "X" });
    const y = fixture.engine.createRequest(fixture.collection.id, { name: "Y" });
    await settle(fixture.engine);
    const conflicts: ConflictEvent[] = [];
    fixture.engine.onConflict((event) => conflicts.push(event));
    return { ...fixture, x, y, conflicts };
  }

  async function renameElsewhere(f: Fixture, id: string, newName: string) {
    const keyRing = new MapKeyRing().set(f.workspaceId, 1, f.keyRing.get(f.workspaceId, 1)!);
    const other = engineFixture({ api: f.api, keyRing, workspaceId: f.workspaceId });
    await other.engine.load();
    other.engine.rename(id, newName);
    await settle(other.engine);
    other.engine.dispose();
  }

  const unavailable = () => new ApiError(503, "UNAVAILABLE", "Service unavailable");
  const down = () => networkError(new TypeError("fetch failed"));

  it.each([
    {
      case: "a second batch behind a failed one, merged into after a pull brought the other version",
      run: async (f: Awaited<ReturnType<typeof withItems>>) => {
        f.api.answerBatches(unavailable(), unavailable());
        f.engine.rename(f.y.id, "Y mine");
        await settle(f.engine);
        f.engine.rename(f.x.id, "X mine");
        await settle(f.engine);
        await renameElsewhere(f, f.x.id, "X theirs");
        await f.engine.pull();
        expect(name(f.engine.get(f.x.id))).toBe("X mine");
        f.api.answerBatches(unavailable());
        f.engine.rename(f.x.id, "X mine again");
        await settle(f.engine);
        await f.engine.retry().catch(() => undefined);
        await settle(f.engine);
        return f.engine;
      },
    },
    {
      case: "an edit kept offline, merged into while the restart's load pulls the other version",
      run: async (f: Awaited<ReturnType<typeof withItems>>) => {
        f.api.failPulls(down());
        await f.engine.pull();
        f.engine.rename(f.x.id, "X mine");
        await settle(f.engine);
        f.engine.dispose();
        await renameElsewhere(f, f.x.id, "X theirs");
        await renameElsewhere(f, f.y.id, "Y theirs");
        // The restart's load takes a page at a time; the user edits between two of them.
        f.api.pageSize = 1;
        const pages = f.api.items.changes;
        let secondPage!: () => void;
        const atSecondPage = new Promise<void>((reached) => {
          let calls = 0;
          f.api.items.changes = async (...args) => {
            if (++calls === 2) await new Promise<void>((release) => ((secondPage = release), reached()));
            return pages(...args);
          };
        });
        const restarted = engineFixture({ api: f.api, persistence: f.persistence, keyRing: f.keyRing, workspaceId: f.workspaceId }).engine;
        restarted.onConflict((event) => f.conflicts.push(event));
        const loading = restarted.load();
        await atSecondPage;
        restarted.rename(f.x.id, "X mine again");
        secondPage();
        await loading;
        await settle(restarted);
        return restarted;
      },
    },
    {
      case: "an edit left uncommitted without the workspace key while a pull brought the other version",
      run: async (f: Awaited<ReturnType<typeof withItems>>) => {
        // The fixture's ring, with the key for sealing taken away until the test gives it back.
        let locked = false;
        const ring = f.keyRing;
        const current = ring.current.bind(ring);
        ring.current = (workspaceId) => (locked ? undefined : current(workspaceId));
        locked = true;
        f.engine.rename(f.x.id, "X mine");
        expect(f.engine.getSnapshot().lastErrorCode).toBe("MissingWorkspaceKeyError");
        await renameElsewhere(f, f.x.id, "X theirs");
        await f.engine.pull();
        f.engine.rename(f.x.id, "X mine again");
        locked = false;
        await f.engine.retry().catch(() => undefined);
        await settle(f.engine);
        return f.engine;
      },
    },
  ])("$case raises the conflict and keeps the other version on the server", async ({ run }) => {
    const f = await withItems();
    const engine = await run(f);
    expect(f.conflicts.map((event) => [event.id, name(event.local), name(event.current)])).toEqual([[f.x.id, "X mine again", "X theirs"]]);
    expect(name(engine.decodeDto(f.api.stored.get(f.x.id)!))).toBe("X theirs");
    expect(name(engine.get(f.x.id))).toBe("X theirs");
  });

  it("places an item again when its reorder meets another device's new place for it, rather than taking that place", async () => {
    const f = await withItems();
    const z = f.engine.createRequest(f.collection.id, { name: "Z" });
    await settle(f.engine);
    const keyRing = new MapKeyRing().set(f.workspaceId, 1, f.keyRing.get(f.workspaceId, 1)!);
    const other = engineFixture({ api: f.api, keyRing, workspaceId: f.workspaceId });
    await other.engine.load();
    expect(other.engine.move(f.x.id, f.collection.id, null)).toBeNull();
    await settle(other.engine);
    other.engine.dispose();
    // Not having pulled that, the user puts X between Y and Z.
    expect(f.engine.move(f.x.id, f.collection.id, z.id)).toBeNull();
    await settle(f.engine);

    expect(f.conflicts).toEqual([]);
    const onServer = [...f.api.stored.values()].filter((item) => item.parentId === f.collection.id).sort((a, b) => (a.sortKey < b.sortKey ? -1 : 1));
    expect(onServer.map((item) => name(f.engine.decodeDto(item)))).toEqual(["Y", "X", "Z"]);
    expect(f.engine.orderedChildren(f.collection.id).map(name)).toEqual(["Y", "X", "Z"]);
  });

  it("Keep mine after a pull brought a version newer than the conflict's raises the conflict again", async () => {
    const f = await withItems();
    await renameElsewhere(f, f.x.id, "X theirs");
    f.engine.rename(f.x.id, "X mine");
    await settle(f.engine);
    const [decided] = f.conflicts;
    expect([name(decided!.local), name(decided!.current)]).toEqual(["X mine", "X theirs"]);
    // Another edit lands while the user is still choosing, and this device pulls it.
    await renameElsewhere(f, f.x.id, "X theirs, later");
    await f.engine.pull();
    f.engine.keepMine(f.x.id, decided!.local!.payload!, decided!.current);
    await settle(f.engine);
    expect(name(f.engine.decodeDto(f.api.stored.get(f.x.id)!))).toBe("X theirs, later");
    expect(f.conflicts.map((event) => [name(event.local), name(event.current)])).toEqual([
      ["X mine", "X theirs"],
      ["X mine", "X theirs, later"],
    ]);
  });
});

describe("the stored record of this device's own item states", () => {
  it("is written per batch as large as the batch's change, however many states it holds", async () => {
    const fixture = await withCollection();
    // With no pull getting through, no state is let go: the record holds every one made.
    fixture.api.failPulls(...Array.from({ length: 10 }, () => new ApiError(500, "INTERNAL", "The server is down")));
    const requests = Array.from({ length: 40 }, (_, n) => fixture.engine.createRequest(fixture.collection.id, { name: `R${n}` }));
    await settle(fixture.engine);
    const save = vi.spyOn(fixture.persistence.ownStates, "save");
    fixture.engine.rename(requests[0]!.id, "Renamed");
    await settle(fixture.engine);
    expect(save.mock.calls.map(([, changes]) => changes)).toEqual([{ [requests[0]!.id]: [fixture.api.stored.get(requests[0]!.id)!.seq, 2] }]);
    expect(Object.keys((await fixture.persistence.ownStates.load(fixture.workspaceId)) ?? {})).toHaveLength(requests.length);
  });

  it("names, once a pull let go of a large batch's states, the few that stay rather than every one that went", async () => {
    const fixture = await withCollection();
    const requests = Array.from({ length: 40 }, (_, n) => fixture.engine.createRequest(fixture.collection.id, { name: `R${n}` }));
    await settle(fixture.engine);
    const { ownStates } = fixture.persistence;
    const written = [vi.spyOn(ownStates, "save"), vi.spyOn(ownStates, "keepOnly")];
    fixture.engine.rename(requests[0]!.id, "Renamed");
    await settle(fixture.engine);
    const entries = written.flatMap((spy) => spy.mock.calls.map(([, states]) => Object.keys(states).length));
    expect(entries).toEqual([1]);
    expect(await ownStates.load(fixture.workspaceId)).toEqual({ [requests[0]!.id]: [fixture.api.stored.get(requests[0]!.id)!.seq, 2] });
  });

  it("keeps only what a delete can still be judged against, not every state the device ever made", async () => {
    const fixture = await withCollection();
    const requests = Array.from({ length: 5 }, (_, n) => fixture.engine.createRequest(fixture.collection.id, { name: `R${n}` }));
    await settle(fixture.engine);
    for (const request of requests) {
      fixture.engine.rename(request.id, `${name(request)} renamed`);
      await settle(fixture.engine);
    }
    // Each batch's states are stored with it; those pulled past since go with the next one's write.
    const stored = await fixture.persistence.ownStates.load(fixture.workspaceId);
    expect(stored).toEqual({ [requests[4]!.id]: [fixture.api.stored.get(requests[4]!.id)!.seq, 2] });
  });
});
