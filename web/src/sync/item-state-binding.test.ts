// @vitest-environment node
import { sealItemPayload, type WorkspaceItem, type WorkspaceItemDto } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { keptAcceptedState } from "../platform/accepted-states";
import { EnvelopeLedger, parseLedgerRecord, REPLAYED_ITEM_MESSAGE, type AcceptedStates, type EnvelopeLedgerStore } from "./envelope-ledger";
import { createMemoryLocalStore } from "../platform/memory-local-store";
import { engineFixture, settle } from "./testing/engine-fixture";
import type { ScriptedItemsApi } from "./testing/scripted-items-api";

beforeAll(readyCrypto);

const nameOf = (item: WorkspaceItem | undefined) => (item?.payload as { name?: string } | null | undefined)?.name;

/** A writer that made a request in "Shop API" (version 1) and renamed it (version 2), beside "Prod API". */
async function writtenTwice() {
  const writer = engineFixture();
  await writer.engine.load();
  const shop = writer.engine.createCollection("Shop API");
  const prod = writer.engine.createCollection("Prod API");
  const request = writer.engine.createRequest(shop.id, { name: "First name" });
  await settle(writer.engine);
  const v1 = structuredClone(writer.api.stored.get(request.id)!);
  writer.engine.rename(request.id, "Second name");
  await settle(writer.engine);
  const v2 = structuredClone(writer.api.stored.get(request.id)!);
  return { ...writer, shop, prod, id: request.id, v1, v2 };
}
type Written = Awaited<ReturnType<typeof writtenTwice>>;

/** The server holds `dto` from now on, as the newest change, whatever was stored. */
function serve(api: ScriptedItemsApi, dto: WorkspaceItemDto): void {
  api.seq += 1;
  api.stored.set(dto.id, { ...dto, seq: api.seq });
}

/** A device of the workspace that has seen nothing of it yet: a second device, a new member. */
async function newcomer(w: Written, envelopes?: EnvelopeLedgerStore) {
  const device = engineFixture({ api: w.api, keyRing: w.keyRing, workspaceId: w.workspaceId, envelopes });
  await device.engine.load();
  return device.engine;
}

/** A record of accepted states kept in memory, as the local store keeps it between runs: each save merged in. */
function keptRecord(text: string | null = null) {
  const saved: AcceptedStates[] = [];
  const kept: AcceptedStates = {};
  const store: EnvelopeLedgerStore = {
    load: async () => (text === null ? null : parseLedgerRecord(text)),
    save: async (states) => {
      saved.push(structuredClone(states));
      for (const [id, state] of Object.entries(states)) kept[id] = keptAcceptedState(kept[id], state);
    },
  };
  return { store, saved, kept };
}

/** A device of the workspace whose stored items and record of accepted states outlive each engine it starts. */
function deviceOf(w: Written) {
  const { persistence, acceptedStates } = createMemoryLocalStore();
  const envelopes: EnvelopeLedgerStore = { load: () => acceptedStates.load(w.workspaceId), save: (states) => acceptedStates.save(w.workspaceId, states) };
  return async () => {
    const device = engineFixture({ api: w.api, keyRing: w.keyRing, workspaceId: w.workspaceId, persistence, envelopes });
    await device.engine.load();
    return device.engine;
  };
}

describe("a server that serves an item in a state its envelope was not made for", () => {
  it.each([
    { served: "the newest state as it was written", lie: (w: Written) => w.v2, shown: "Second name" },
    { served: "version 1's envelope as version 2", lie: (w: Written) => ({ ...w.v2, payload: w.v1.payload }), shown: null },
    { served: "version 1's envelope as version 3", lie: (w: Written) => ({ ...w.v2, payload: w.v1.payload, version: 3 }), shown: null },
    { served: "the request moved under another collection", lie: (w: Written) => ({ ...w.v2, parentId: w.prod.id, collectionId: w.prod.id }), shown: null },
    { served: "the request moved and given a new version", lie: (w: Written) => ({ ...w.v2, parentId: w.prod.id, version: 3 }), shown: null },
  ])("to a device that never saw the item: $served", async ({ lie, shown }) => {
    const w = await writtenTwice();
    serve(w.api, lie(w));
    const reader = await newcomer(w);
    const item = reader.get(w.id);
    expect(nameOf(item) ?? null).toBe(shown);
    if (shown === null) expect(item?.decodeError).toBeDefined();
    expect(JSON.stringify([...reader.getSnapshot().items.values()])).not.toContain("First name");
  });
});

// Each row: a state refused as an earlier one, in a pull or as a conflict's newer state. The stored copy
// stays the accepted one, which a restart shows again.
describe("a state refused as an earlier one is never stored", () => {
  it.each([
    { via: "pull", lie: "version 1 served again", state: (w: Written) => w.v1 },
    { via: "pull", lie: "version 1's envelope as version 3", state: (w: Written) => ({ ...w.v2, payload: w.v1.payload, version: 3 }) },
    { via: "pull", lie: "the request moved under another collection", state: (w: Written) => ({ ...w.v2, parentId: w.prod.id, collectionId: w.prod.id }) },
    { via: "conflict", lie: "version 1's envelope as version 3", state: (w: Written) => ({ ...w.v2, payload: w.v1.payload, version: 3 }) },
    { via: "conflict", lie: "the request moved under another collection", state: (w: Written) => ({ ...w.v2, parentId: w.prod.id, collectionId: w.prod.id }) },
  ])("$via: $lie", async ({ via, state }) => {
    const w = await writtenTwice();
    const start = deviceOf(w);
    const reader = await start();
    if (via === "pull") {
      serve(w.api, state(w));
      await reader.pull();
    } else {
      w.api.answerBatches((ops) => ops.map((op) => ({ status: "conflict", id: op.id, current: { ...state(w), seq: w.api.seq } })));
      reader.rename(w.id, "Mine");
      await settle(reader);
    }
    expect(nameOf(reader.get(w.id))).not.toBe("First name");
    await reader.settled();
    reader.dispose();

    const restarted = await start();
    expect([nameOf(restarted.get(w.id)), restarted.get(w.id)?.decodeError]).toEqual(["Second name", undefined]);
  });

  it("nor is a page that comes late with a state older than one taken since, from an honest server", async () => {
    const w = await writtenTwice();
    const folder = w.engine.createFolder(w.shop.id, "Drafts")!;
    await settle(w.engine);
    const start = deviceOf(w);
    const reader = await start();
    // This pull is answered now, with the folder live, and arrives after the next one.
    const honest = w.api.items.changes;
    let arrive!: () => void;
    const arrived = new Promise<void>((resolve) => (arrive = resolve));
    w.api.items.changes = async (...args) => {
      w.api.items.changes = honest;
      const page = await honest(...args);
      await arrived;
      return page;
    };
    w.api.seq += 1;
    w.api.stored.set(folder.id, { ...w.api.stored.get(folder.id)!, seq: w.api.seq });
    const late = reader.pull();
    w.engine.remove(folder.id);
    await settle(w.engine);
    await reader.pull();
    expect(reader.get(folder.id)).toBeUndefined();
    arrive();
    await late;
    await reader.settled();
    reader.dispose();

    // Started again without the server, the device shows what it stored.
    w.api.failPulls(Object.assign(new TypeError("Failed to fetch"), { code: "NETWORK_ERROR" }));
    const restarted = await start();
    expect(restarted.getSnapshot().items.get(folder.id)).toMatchObject({ deleted: true });
    expect(restarted.getSnapshot().items.get(folder.id)?.decodeError).toBeUndefined();
  });
});

describe("a writer seals each operation for the base it is sent with", () => {
  it("when it follows an operation still on its way, and when Keep mine puts it on the server's version", async () => {
    const w = await writtenTwice();
    const release = w.api.holdNextBatch();
    w.engine.rename(w.id, "Third name");
    w.engine.rename(w.shop.id, "Shop API, while sending");
    w.engine.rename(w.id, "Fourth name");
    release();
    await settle(w.engine);
    expect(nameOf((await newcomer(w)).get(w.id))).toBe("Fourth name");

    // Another device renames it first; this device keeps its own version on top of that one.
    const other = await newcomer(w);
    other.rename(w.id, "Theirs");
    await settle(other);
    const conflicts: string[] = [];
    w.engine.onConflict((event) => conflicts.push(event.id));
    w.engine.rename(w.id, "Mine");
    await settle(w.engine);
    expect(conflicts).toEqual([w.id]);
    w.engine.keepMine(w.id, { ...w.engine.get(w.id)!.payload!, name: "Mine" } as never);
    await settle(w.engine);
    expect([w.api.stored.get(w.id)!.version, nameOf((await newcomer(w)).get(w.id))]).toEqual([6, "Mine"]);
  });
});

describe("envelopes sealed before states were bound", () => {
  it("are read for an item until a bound state of it is accepted, and never after", async () => {
    const w = await writtenTwice();
    const old = { ...w.v1, id: "0190dddd-0000-7000-8000-000000000001", sortKey: "b0", version: 1 };
    old.payload = sealItemPayload({ workspaceId: w.workspaceId, itemId: old.id, type: "request", keyRing: w.keyRing }, { name: "Old form" });
    serve(w.api, old);
    const reader = await newcomer(w);
    expect(nameOf(reader.get(old.id))).toBe("Old form");

    // Its next edit seals it bound; from then on the old envelope is an earlier state, whatever its version.
    reader.rename(old.id, "Bound form");
    await settle(reader);
    serve(w.api, { ...w.api.stored.get(old.id)!, payload: old.payload, version: 3 });
    await reader.pull();
    expect([reader.get(old.id)?.payload, reader.get(old.id)?.decodeError]).toEqual([null, REPLAYED_ITEM_MESSAGE]);
  });
});

/** An item sealed in the earlier, unbound form under "Shop API", as the server holds it from an older client. */
function unboundItem(w: Written) {
  const old = { ...w.v1, id: "0190dddd-0000-7000-8000-000000000002", sortKey: "b0", version: 1 };
  old.payload = sealItemPayload({ workspaceId: w.workspaceId, itemId: old.id, type: "request", keyRing: w.keyRing }, { name: "Old form" });
  serve(w.api, old);
  return old;
}

/** The server serves the unbound envelope again as version 3; the device pulls it and refuses it. */
async function refusesAsLater(reader: Awaited<ReturnType<typeof newcomer>>, w: Written, old: WorkspaceItemDto) {
  serve(w.api, { ...old, version: 3 });
  await reader.pull();
  expect(reader.get(old.id)?.decodeError).toBe(REPLAYED_ITEM_MESSAGE);
}

// Each row: what a server does with an unbound envelope a device accepted, and whether the device takes it.
describe("an envelope sealed before states were bound, once accepted", () => {
  it.each([
    { lie: "served again as it was", state: (old: WorkspaceItemDto) => old, taken: true },
    { lie: "kept by its deletion", state: (old: WorkspaceItemDto) => ({ ...old, deleted: true, version: 2 }), taken: true },
    { lie: "re-served under a later version", state: (old: WorkspaceItemDto) => ({ ...old, version: 3 }), taken: false },
    { lie: "moved under another collection", state: (old: WorkspaceItemDto, w: Written) => ({ ...old, parentId: w.prod.id, collectionId: w.prod.id }), taken: false },
  ])("$lie: taken $taken, after a restart too", async ({ state, taken }) => {
    const w = await writtenTwice();
    const old = unboundItem(w);
    const start = deviceOf(w);
    const reader = await start();
    expect(nameOf(reader.get(old.id))).toBe("Old form");
    reader.dispose();

    serve(w.api, state(old, w));
    const restarted = await start();
    const item = restarted.getSnapshot().items.get(old.id);
    expect(item?.decodeError === REPLAYED_ITEM_MESSAGE).toBe(!taken);
    if (taken) expect(item).toMatchObject({ parentId: w.shop.id, deleted: state(old, w).deleted });
  });

  it("is refused under a later version by a device that never pulled a member's bound edit of it", async () => {
    const w = await writtenTwice();
    const old = unboundItem(w);
    const reader = await newcomer(w);
    expect(nameOf(reader.get(old.id))).toBe("Old form");
    // Another member's edit seals it bound as version 2; the server hides it and serves the old envelope as 3.
    await w.engine.pull();
    w.engine.rename(old.id, "Bound by a member");
    await settle(w.engine);
    await refusesAsLater(reader, w, old);
  });
});

describe("an editor's device", () => {
  it("seals the items it took in the unbound form again, bound, so that their unbound envelope is refused from then on", async () => {
    const w = await writtenTwice();
    const old = unboundItem(w);
    const editor = await newcomer(w);
    const conflicts: unknown[] = [];
    editor.onConflict((event) => conflicts.push(event));
    w.api.sentBatches.length = 0;
    editor.resealUnbound();
    await settle(editor);
    expect(w.api.sentBatches.flat().map((op) => op.id)).toEqual([old.id]);
    expect(conflicts).toEqual([]);
    editor.resealUnbound();
    await settle(editor);
    expect(w.api.sentBatches).toHaveLength(1);

    // A device that pulls the sealed state takes the old envelope, served again later, for what it is.
    const reader = await newcomer(w);
    expect(nameOf(reader.get(old.id))).toBe("Old form");
    await refusesAsLater(reader, w, old);
  });

  it("looks only at the items it took unbound, not at every item after each pull", async () => {
    const w = await writtenTwice();
    for (let n = 0; n < 200; n++) w.engine.createRequest(w.shop.id, { name: `Bound ${n}` });
    await settle(w.engine);
    const old = unboundItem(w);
    const editor = await newcomer(w);
    const looked = vi.spyOn(EnvelopeLedger.prototype, "isBound");
    try {
      looked.mockClear();
      editor.resealUnbound();
      expect(looked.mock.calls.map(([id]) => id)).toEqual([old.id]);
      await settle(editor);
      expect(w.api.sentBatches.at(-1)?.map((op) => op.id)).toEqual([old.id]);
      // Sealed bound now, it is looked at once more to be let go, then no more.
      looked.mockClear();
      editor.resealUnbound();
      editor.resealUnbound();
      expect(looked.mock.calls.map(([id]) => id)).toEqual([old.id]);
      expect(w.api.sentBatches.at(-1)?.map((op) => op.id)).toEqual([old.id]);
    } finally {
      looked.mockRestore();
    }
  });
});

describe("the record of accepted states", () => {
  it("keeps one entry per item, however often the item changes, and each write carries only what changed", async () => {
    const w = await writtenTwice();
    const { store, saved, kept } = keptRecord();
    const reader = await newcomer(w, store);
    for (let edit = 3; edit <= 12; edit++) {
      reader.rename(w.id, `Name ${edit}`);
      await settle(reader);
    }
    expect(kept).toEqual({ [w.shop.id]: [1, true], [w.prod.id]: [1, true], [w.id]: [12, true] });
    expect(saved.at(-1)).toEqual({ [w.id]: [12, true] });
  });

  it("carries again, with the next write, what a failed write of it carried", async () => {
    const w = await writtenTwice();
    const { store, kept } = keptRecord();
    let failNext = false;
    const failing: EnvelopeLedgerStore = {
      load: store.load,
      save: async (states) => {
        if (!failNext) return store.save(states);
        failNext = false;
        throw new Error("disk I/O error");
      },
    };
    const reader = await newcomer(w, failing);
    failNext = true;
    reader.rename(w.shop.id, "Shop API, renamed");
    await settle(reader);
    reader.rename(w.id, "Third name");
    await settle(reader);
    expect(kept).toEqual({ [w.shop.id]: [2, true], [w.prod.id]: [1, true], [w.id]: [3, true] });
  });

  it.each([
    { form: "the earlier record of nonces", stored: (id: string) => JSON.stringify({ [id]: { nonceOfV1: 1, nonceOfV2: 2 } }) },
    { form: "the record of states", stored: (id: string) => JSON.stringify({ states: { [id]: [2, true] } }) },
  ])("is read in $form: an earlier state labelled honestly is refused after a restart", async ({ stored }) => {
    const w = await writtenTwice();
    serve(w.api, w.v1);
    const reader = await newcomer(w, keptRecord(stored(w.id)).store);
    expect([reader.get(w.id)?.payload, reader.get(w.id)?.decodeError]).toEqual([null, REPLAYED_ITEM_MESSAGE]);
  });

  it("read in the earlier record of nonces, still knows an unbound envelope by its nonce", async () => {
    const w = await writtenTwice();
    const old = unboundItem(w);
    const nonce = (old.payload as { nonce: string }).nonce;
    serve(w.api, { ...old, version: 3 });
    const reader = await newcomer(w, keptRecord(JSON.stringify({ [old.id]: { [nonce]: 1 } })).store);
    expect(reader.get(old.id)?.decodeError).toBe(REPLAYED_ITEM_MESSAGE);
  });

  it("that cannot be read keeps the workspace closed instead of trusting any state, and opens once it reads", async () => {
    const w = await writtenTwice();
    serve(w.api, w.v1);
    const saves: AcceptedStates[] = [];
    let readable = false;
    const store: EnvelopeLedgerStore = {
      load: async () => {
        if (!readable) throw new Error("disk I/O error");
        return { [w.id]: [2, true] };
      },
      save: async (states) => void saves.push(states),
    };
    const reports: string[] = [];
    const reader = engineFixture({ api: w.api, keyRing: w.keyRing, workspaceId: w.workspaceId, envelopes: store, report: (text) => reports.push(text) });
    await expect(reader.engine.load()).rejects.toThrow("disk I/O error");
    expect(reader.engine.getSnapshot()).toMatchObject({ loaded: false, status: "error", lastErrorCode: "LEDGER_UNREADABLE" });
    expect(reports).toHaveLength(1);
    expect(reader.engine.get(w.id)).toBeUndefined();
    expect(saves).toEqual([]);

    readable = true;
    await reader.engine.load();
    expect(reader.engine.getSnapshot()).toMatchObject({ loaded: true, status: "idle" });
    expect(reader.engine.get(w.id)?.decodeError).toBe(REPLAYED_ITEM_MESSAGE);
  });

  it.each([["not JSON", "{"], ["JSON of another shape", JSON.stringify({ states: 3 })]])("refuses a stored record that is %s", (_label, text) => {
    expect(() => parseLedgerRecord(text)).toThrow();
  });
});
