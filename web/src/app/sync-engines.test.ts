// @vitest-environment node
import { sealItemPayload, type ItemOp, type RequestPayload, type WorkspaceItemDto } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { v7 as uuidv7 } from "uuid";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { runSignOutResets } from "../platform/sign-out-resets";
import type { ApiClient } from "../api/api-client";
import { sharedKeyRing } from "../crypto/key-ring";
import { generateWorkspaceKey } from "../crypto/workspace-keys";
import { installLocalStoreServices, installPageStorage } from "../test/page-services";
import { draftsSaved, tabActions, tabsStore } from "../workspace/tabs-store";
import { disposeSyncEngine } from "../sync/sync-registry";
import { getSyncEngine } from "./sync-engines";
import { openLocalStore } from "../platform/local-store";
import { acceptedEnvelopesKey } from "../platform/local-store-limits";
import { getServices } from "../api/services";
import { REPLAYED_ITEM_MESSAGE } from "../sync/envelope-ledger";
import { settle } from "../sync/testing/engine-fixture";
import { ScriptedItemsApi } from "../sync/testing/scripted-items-api";
import { eventually } from "../test/wait-bound";

beforeAll(readyCrypto);

const ADA = "0190eeee-0000-7000-8000-0000000000a1";
const BOB = "0190eeee-0000-7000-8000-0000000000b2";
let ws: string;
let api: ScriptedItemsApi;
let services: ReturnType<typeof installLocalStoreServices>;

beforeEach(() => {
  installPageStorage();
  ws = uuidv7();
  api = new ScriptedItemsApi(ws);
  services = installLocalStoreServices(api as unknown as ApiClient);
  sharedKeyRing.set(ws, 1, generateWorkspaceKey());
});
afterEach(() => {
  runSignOutResets();
  sharedKeyRing.clear();
  services.close();
});

/** Ada's loaded engine with one request the server holds, open in her tabs. */
async function adaWithRequest() {
  const engine = getSyncEngine(ws, ADA);
  await eventually(() => expect(engine.getSnapshot().loaded).toBe(true));
  await tabActions.hydrate(ADA, ws);
  const collection = engine.createCollection("Shop");
  const request = engine.createRequest(collection.id, { name: "List orders", url: "https://shop.test/orders" });
  await settle(engine);
  tabActions.open(ADA, ws, request.id);
  return { engine, request, collection };
}

const refuseAll = (ops: ItemOp[]) => ops.map((op) => ({ status: "error" as const, id: op.id, code: "FORBIDDEN", message: "You can't change items in this workspace." }));

describe("the engine registry", () => {
  it("gives each user an engine of their own and disposes them all at sign-out", async () => {
    const ada = getSyncEngine(ws, ADA);
    expect(getSyncEngine(ws, ADA)).toBe(ada);
    await eventually(() => expect(ada.getSnapshot().loaded).toBe(true));
    api.answerBatches(new TypeError("fetch failed"));
    ada.createCollection("Ada's offline work");
    await settle(ada);
    expect(ada.hasAnyPendingChanges()).toBe(true);

    const bob = getSyncEngine(ws, BOB);
    expect(bob).not.toBe(ada);
    expect(bob.userId).toBe(BOB);
    await eventually(() => expect(bob.getSnapshot().loaded).toBe(true));
    expect(bob.hasAnyPendingChanges()).toBe(false);
    expect(bob.children(null)).toEqual([]);

    const listener = vi.fn();
    bob.subscribe(listener);
    runSignOutResets();
    expect(getSyncEngine(ws, BOB)).not.toBe(bob);
    bob.createCollection("After sign-out");
    await Promise.resolve();
    expect(listener).not.toHaveBeenCalled();
    disposeSyncEngine(ws);
  });
});

describe("events nobody is listening to", () => {
  it("keeps a conflict on the item's tab state with the user's version as its draft until the editor resolves it", async () => {
    const { engine, request } = await adaWithRequest();
    const theirs = structuredClone(api.stored.get(request.id)!);
    // Another device renames the request first; this edit then conflicts.
    const release = api.holdNextBatch();
    engine.rename(request.id, "Mine");
    const resealed = sealItemPayload(
      { workspaceId: ws, itemId: request.id, type: "request", keyRing: sharedKeyRing, state: { version: 2, parentId: theirs.parentId } },
      request.payload!,
    );
    const other = api.apply([{ op: "upsert", id: request.id, type: "request", parentId: theirs.parentId, sortKey: theirs.sortKey, payload: resealed, baseVersion: 1 }]);
    expect(other[0]!.status).toBe("ok");
    release();
    await settle(engine);
    const state = tabsStore.getState();
    expect(state.conflicts[request.id]).toBe(true);
    expect(state.conflictEvents[request.id]).toMatchObject({ id: request.id, current: { version: 2 } });
    expect((state.drafts[request.id] as RequestPayload).name).toBe("Mine");
    expect((engine.get(request.id)!.payload as RequestPayload).name).toBe("List orders");
  });

  it("keeps a refused edit as the open tab's unsaved document", async () => {
    const { engine, request } = await adaWithRequest();
    api.answerBatches(refuseAll);
    engine.updatePayload(request.id, { ...(engine.get(request.id)!.payload as RequestPayload), url: "https://shop.test/refused" });
    await settle(engine);
    expect((engine.get(request.id)!.payload as RequestPayload).url).toBe("https://shop.test/orders");
    expect((tabsStore.getState().drafts[request.id] as RequestPayload).url).toBe("https://shop.test/refused");
  });

  it("turns a refused new request that was open into a draft tab holding its text", async () => {
    const { engine, collection } = await adaWithRequest();
    api.answerBatches(refuseAll);
    const fresh = engine.createRequest(collection.id, { name: "Never accepted", url: "https://shop.test/new" });
    tabActions.open(ADA, ws, fresh.id);
    await settle(engine);
    expect(engine.get(fresh.id)).toBeUndefined();
    const { open, active } = tabsStore.getState().byWorkspace[ws]!;
    expect(open).not.toContain(fresh.id);
    expect(active).toMatch(/^draft:/);
    expect(tabsStore.getState().drafts[active!]).toMatchObject({ name: "Never accepted", url: "https://shop.test/new" });
  });
});

describe("the user's side of a conflict", () => {
  /** Another device's rename of the request, taken by the server first. */
  function renamedElsewhere(request: { id: string; payload: unknown }, name: string) {
    const stored = api.stored.get(request.id)!;
    const payload = { ...(request.payload as RequestPayload), name };
    const state = { version: stored.version + 1, parentId: stored.parentId };
    const sealed = sealItemPayload({ workspaceId: ws, itemId: request.id, type: "request", keyRing: sharedKeyRing, state }, payload);
    const [result] = api.apply([{ op: "upsert", id: request.id, type: "request", parentId: stored.parentId, sortKey: stored.sortKey, payload: sealed, baseVersion: stored.version }]);
    expect(result!.status).toBe("ok");
  }

  /** A new run of the application over the same device storage and database. */
  async function restart() {
    runSignOutResets();
    services.restart();
    const engine = getSyncEngine(ws, ADA);
    await tabActions.hydrate(ADA, ws);
    await eventually(() => expect(engine.getSnapshot().loaded).toBe(true));
    await settle(engine);
    return engine;
  }

  it("is kept on the device until the user chooses, also for an item whose tab is not open", async () => {
    const { engine, request } = await adaWithRequest();
    tabActions.close(ADA, ws, request.id);
    const release = api.holdNextBatch();
    engine.rename(request.id, "Mine");
    renamedElsewhere(request, "Theirs");
    release();
    await settle(engine);
    await draftsSaved(ADA, ws);
    expect(tabsStore.getState().conflicts[request.id]).toBe(true);

    const again = await restart();
    const state = tabsStore.getState();
    expect(state.conflicts[request.id]).toBe(true);
    expect(state.conflictEvents[request.id]).toMatchObject({ id: request.id, current: { version: 2 } });
    expect((state.drafts[request.id] as RequestPayload).name).toBe("Mine");
    expect((again.get(request.id)!.payload as RequestPayload).name).toBe("Theirs");

    // Keep mine, as the conflict bar does it.
    again.keepMine(request.id, state.drafts[request.id]!);
    tabActions.markConflict(request.id, false);
    await settle(again);
    expect(api.stored.get(request.id)!.version).toBe(3);
    expect((again.get(request.id)!.payload as RequestPayload).name).toBe("Mine");
    // Chosen: nothing of the conflict comes back after another restart.
    await draftsSaved(ADA, ws);
    await restart();
    expect(tabsStore.getState().conflicts[request.id]).toBeUndefined();
  });

  it("survives a crash just after the outbox let go of the user's newest edit", async () => {
    const { engine, request } = await adaWithRequest();
    const release = api.holdNextBatch();
    engine.rename(request.id, "Mine");
    renamedElsewhere(request, "Theirs");
    // Made while the first rename is on its way: it waits in a batch of its own.
    engine.rename(request.id, "Mine, later");
    await engine.settled();

    // The device dies right after its first write to the stored outbox after the reply, which takes
    // the later batch off the disk while the sent one stays. Writes to the tables of the user's kept records wait at a gate
    // first, so that the outbox gets every chance to write before the user's side is kept.
    const execute = services.db.execute.bind(services.db);
    let outboxWritten = false;
    let dead = false;
    let openGate!: () => void;
    const gate = new Promise<void>((resolve) => (openGate = resolve));
    services.db.execute = async (query, values) => {
      if (/\b(kv|kept_entries)\b/i.test(query)) await gate;
      if (outboxWritten) dead = true;
      if (dead) return new Promise(() => undefined);
      if (/\boutbox\b/i.test(query)) outboxWritten = true;
      return execute(query, values);
    };
    release();
    for (let turn = 0; turn < 50 && !outboxWritten; turn++) await new Promise((resolve) => setImmediate(resolve));
    openGate();
    await eventually(() => expect(dead).toBe(true));
    services.db.execute = execute;

    await restart();
    const state = tabsStore.getState();
    expect(state.conflicts[request.id]).toBe(true);
    expect((state.drafts[request.id] as RequestPayload).name).toBe("Mine, later");
  });
});

describe("the record of accepted item states on the device", () => {
  /** What the statements that write the record carry while `act` runs, in bytes. */
  async function recordBytesWritten(act: () => Promise<void>): Promise<number> {
    const from = services.db.statements.length;
    await act();
    return services.db.statements
      .slice(from)
      .filter(({ query, values }) => query.includes("accepted_states") || values.some((value) => String(value).includes(acceptedEnvelopesKey(ws))))
      .reduce((sum, { values }) => sum + JSON.stringify(values).length, 0);
  }

  it("is written per edit as large as the edit, however many items the workspace has seen and deleted", async () => {
    const { engine, request, collection } = await adaWithRequest();
    const rename = (name: string) =>
      recordBytesWritten(async () => {
        engine.rename(request.id, name);
        await settle(engine);
      });
    const before = await rename("Renamed 1");
    const gone = Array.from({ length: 300 }, (_, index) => engine.createRequest(collection.id, { name: `Gone ${index}` }));
    await settle(engine);
    for (const item of gone) engine.remove(item.id);
    await settle(engine);
    const after = await rename("Renamed 2");
    expect(before).toBeGreaterThan(0);
    expect(after).toBe(before);
  });

  interface Kept {
    first: WorkspaceItemDto;
    bound: WorkspaceItemDto;
    unbound: WorkspaceItemDto;
  }
  const nonceOf = (dto: WorkspaceItemDto) => (dto.payload as { nonce: string }).nonce;

  /**
   * Ada's request renamed once (bound, at version 2) and one an older app sealed unbound (version 1),
   * with what the server held of each before.
   */
  async function boundAndUnbound(): Promise<Kept> {
    const { engine, request, collection } = await adaWithRequest();
    const first = structuredClone(api.stored.get(request.id)!);
    engine.rename(request.id, "Second name");
    const oldId = uuidv7();
    const unsealed = sealItemPayload({ workspaceId: ws, itemId: oldId, type: "request", keyRing: sharedKeyRing }, { name: "Old form" });
    api.apply([{ op: "upsert", id: oldId, type: "request", parentId: collection.id, sortKey: "b0", payload: unsealed, baseVersion: 0 }]);
    await settle(engine);
    expect(engine.get(oldId)?.payload).toMatchObject({ name: "Old form" });
    return { first, bound: api.stored.get(request.id)!, unbound: structuredClone(api.stored.get(oldId)!) };
  }

  it.each([
    {
      form: "the record of states",
      record: ({ bound }: Kept) => ({ states: { [bound.id]: [bound.version, true] } }),
      // The server serves the request's first state again, honestly labelled.
      served: ({ first }: Kept) => first,
      entry: ({ bound }: Kept) => [bound.version, true],
    },
    {
      form: "the earlier record of nonces",
      record: ({ unbound }: Kept) => ({ [unbound.id]: { [nonceOf(unbound)]: 1 } }),
      // The server serves the unbound envelope again as a later version.
      served: ({ unbound }: Kept) => ({ ...unbound, version: 3 }),
      entry: ({ unbound }: Kept) => [1, false, { [nonceOf(unbound)]: 1 }],
    },
  ])("kept whole by an earlier run in $form is moved into its entries and let go, and still refuses a replayed state", async ({ record, served, entry }) => {
    const kept = await boundAndUnbound();
    // The device as an earlier run left it: the record whole under its kv key, and no item stored.
    runSignOutResets();
    for (const table of ["accepted_states", "items", "sync_state"]) services.db.raw.exec(`DELETE FROM ${table}`);
    services.restart();
    const local = await openLocalStore(ADA, getServices().bridge);
    await local.kv.set(acceptedEnvelopesKey(ws), JSON.stringify(record(kept)));
    const replay = served(kept);
    api.seq += 1;
    api.stored.set(replay.id, { ...replay, seq: api.seq });

    const again = getSyncEngine(ws, ADA);
    await eventually(() => expect(again.getSnapshot().loaded).toBe(true));
    await settle(again);
    expect([again.get(replay.id)?.payload, again.get(replay.id)?.decodeError]).toEqual([null, REPLAYED_ITEM_MESSAGE]);
    expect(await local.kv.get(acceptedEnvelopesKey(ws))).toBeNull();
    expect((await local.acceptedStates.load(ws))?.[replay.id]).toEqual(entry(kept));
  });
});
