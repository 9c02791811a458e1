// @vitest-environment node
import type { ItemOp, ItemOpResult, WorkspaceItem, WorkspaceItemDto } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { v7 as uuidv7 } from "uuid";
import { beforeAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../platform/memory-local-store";
import type { SyncPersistence } from "../platform/local-store";
import { engineFixture, settle } from "./testing/engine-fixture";
import { eventually } from "../test/wait-bound";

beforeAll(readyCrypto);

const nameOf = (item: WorkspaceItem | undefined) => (item?.payload as { name?: string } | null | undefined)?.name;

/** A loaded engine with one confirmed collection, reporting to `reports`, over `persistence`. */
async function loaded(persistence: SyncPersistence = createMemoryPersistence()) {
  const reports: string[] = [];
  const fixture = engineFixture({ persistence, report: (text) => reports.push(text) });
  await fixture.engine.load();
  const collection = fixture.engine.createCollection("Shop API");
  await settle(fixture.engine);
  return { ...fixture, reports, collection };
}

type Fixture = Awaited<ReturnType<typeof loaded>>;

/** A persistence whose next outbox write of the given kind fails once. */
function failingOnce(kind: "write" | "remove"): SyncPersistence {
  const persistence = createMemoryPersistence();
  let armed = false;
  const original = persistence.outbox[kind] as (...args: unknown[]) => Promise<never>;
  (persistence.outbox as Record<string, unknown>)[kind] = (...args: unknown[]) => {
    if (armed) {
      armed = false;
      return Promise.reject(new Error("disk I/O error"));
    }
    return original(...args);
  };
  return Object.assign(persistence, { arm: () => (armed = true) });
}

const storedOps = async (f: Fixture) => (await f.persistence.outbox.peek(f.workspaceId)).flatMap((record) => record.ops.map((op) => op.id));

// Each row: a server (or disk) that answers wrongly, what the user then sees, and what the server ends up holding.
describe("a server that answers wrongly", () => {
  it.each([
    {
      case: "a reply without a result for one change keeps it, shows an error and sends it again on Retry",
      act: async (f: Fixture) => {
        f.api.answerBatches(
          (ops: ItemOp[]) => f.api.apply(ops),
          (ops: ItemOp[]) => f.api.apply(ops.slice(0, 1)),
        );
        // Both creates wait in one batch behind the rename on its way.
        const release = f.api.holdNextBatch();
        f.engine.rename(f.collection.id, "Busy");
        const first = f.engine.createRequest(f.collection.id, { name: "Answered" });
        const second = f.engine.createRequest(f.collection.id, { name: "Unanswered" });
        release();
        await eventually(() => expect(f.engine.getSnapshot().status).toBe("error"));
        await f.engine.settled();
        const seen = { ...f.engine.getSnapshot(), items: undefined };
        const onServer = [...f.api.stored.values()].filter((dto) => dto.parentId === f.collection.id).map((dto) => dto.id);
        const stored = await storedOps(f);
        await f.engine.retry();
        await settle(f.engine);
        return { seen, onServer, stored, ids: [first.id, second.id] };
      },
      check: (f: Fixture, r: any) => {
        expect(r.seen).toMatchObject({ status: "error", lastErrorCode: "INCOMPLETE_REPLY" });
        expect(f.reports).toEqual(["The server did not answer for 1 change; they were not saved."]);
        expect(r.stored).toContain(r.ids[1]);
        expect(r.onServer).not.toContain(r.ids[1]);
        expect(f.engine.getSnapshot().status).toBe("idle");
        expect([...f.api.stored.keys()]).toEqual(expect.arrayContaining(r.ids));
        expect(f.engine.hasAnyPendingChanges()).toBe(false);
      },
    },
    {
      case: "results naming changes that were not sent are ignored",
      act: async (f: Fixture) => {
        const stranger = uuidv7();
        f.api.answerBatches((ops: ItemOp[]) => {
          const results = f.api.apply(ops);
          const item = { ...(results[0] as { item: object }).item, id: stranger } as never;
          return [...results, { status: "ok", id: stranger, item }];
        });
        f.engine.rename(f.collection.id, "Shop API v2");
        await settle(f.engine);
        return { stranger };
      },
      check: (f: Fixture, r: any) => {
        expect(f.engine.getSnapshot()).toMatchObject({ status: "idle", lastErrorCode: null });
        expect(f.engine.getSnapshot().items.has(r.stranger)).toBe(false);
        expect(nameOf(f.engine.decodeDto(f.api.stored.get(f.collection.id)!))).toBe("Shop API v2");
      },
    },
    {
      case: "a page of changes that does not move on ends the pull as an error",
      act: async (f: Fixture) => {
        let pages = 0;
        f.api.items.changes = async (_workspaceId, since) => {
          if (++pages > 50) throw new Error("the pull asked for the same page 50 times");
          return { items: [], nextSince: since, hasMore: true, workspaceSeq: since + 1 };
        };
        await f.engine.pull();
        return { pages };
      },
      check: (f: Fixture, r: any) => {
        expect(r.pages).toBe(1);
        expect(f.engine.getSnapshot()).toMatchObject({ status: "error", lastErrorCode: "PULL_STALLED" });
        expect(f.reports).toHaveLength(1);
      },
    },
    {
      case: "deleting a folder before it was sent sends nothing of it or of its new child",
      act: async (f: Fixture) => {
        const release = f.api.holdNextBatch();
        f.engine.rename(f.collection.id, "Busy");
        const folder = f.engine.createFolder(f.collection.id, "Drafts")!;
        const child = f.engine.createRequest(folder.id, { name: "Inside" });
        f.engine.remove(folder.id);
        release();
        await settle(f.engine);
        return { ids: [folder.id, child.id], errors: 0 };
      },
      check: (f: Fixture, r: any) => {
        expect(f.api.sentBatches.flat().filter((op) => r.ids.includes(op.id))).toEqual([]);
        expect(r.ids.map((id: string) => f.api.stored.has(id))).toEqual([false, false]);
        expect(f.engine.getSnapshot()).toMatchObject({ status: "idle", lastErrorCode: null });
      },
    },
  ])("$case", async ({ act, check }) => {
    const fixture = await loaded();
    fixture.api.sentBatches.length = 0;
    check(fixture, await act(fixture));
  });

  it("a reply without a result keeps the unanswered change before a newer edit of it, after a restart too", async () => {
    const f = await loaded();
    const request = f.engine.createRequest(f.collection.id, { name: "Request" });
    await settle(f.engine);
    // The first rename's reply answers nothing; the second waits behind it.
    f.api.answerBatches(() => []);
    const release = f.api.holdNextBatch();
    f.engine.rename(request.id, "Older");
    f.engine.rename(request.id, "Newest");
    release();
    await eventually(() => expect(f.engine.getSnapshot().lastErrorCode).toBe("INCOMPLETE_REPLY"));
    await f.engine.settled();
    f.engine.dispose();

    const restarted = engineFixture({ api: f.api, persistence: f.persistence, keyRing: f.keyRing, workspaceId: f.workspaceId }).engine;
    const conflicts: unknown[] = [];
    restarted.onConflict((event) => conflicts.push(event));
    await restarted.load();
    await settle(restarted);
    expect({ conflicts, here: nameOf(restarted.get(request.id)), there: nameOf(restarted.decodeDto(f.api.stored.get(request.id)!)) }).toEqual({
      conflicts: [],
      here: "Newest",
      there: "Newest",
    });
  });

  it.each([
    { kind: "write" as const, sends: "failing", left: (ids: string[]) => ids },
    { kind: "remove" as const, sends: "working", left: () => [] },
  ])("a failed outbox $kind shows an error and the pending outbox is written again at the next edit ($sends sends)", async ({ kind, sends, left }) => {
    const persistence = failingOnce(kind) as SyncPersistence & { arm: () => void };
    const f = await loaded(persistence);
    if (sends === "failing") f.api.answerBatches(new Error("refused for the test"), new Error("refused again"));
    persistence.arm();
    const request = f.engine.createRequest(f.collection.id, { name: "Kept" });
    await settle(f.engine);
    expect(f.engine.getSnapshot().status).toBe("error");
    expect(f.reports.filter((text) => text.startsWith("Pending changes could not be stored on this device"))).toHaveLength(1);
    const later = f.engine.createRequest(f.collection.id, { name: "Later" });
    await settle(f.engine);
    // What a restart would find: the edits still pending, each once, and nothing already done.
    expect((await storedOps(f)).sort()).toEqual(left([request.id, later.id]).sort());
  });
});

// Each row: the answer a lying server gives to a rename of one request, beside another request it holds.
describe("a server that answers a change with a state that is not the changed item's", () => {
  type Lie = (op: ItemOp, edited: WorkspaceItemDto, other: WorkspaceItemDto) => ItemOpResult;
  it.each<{ lie: string; answer: Lie; reason: string }>([
    { lie: "a conflict carrying another item", answer: (op, _edited, other) => ({ status: "conflict", id: op.id, current: other }), reason: "the state of another item" },
    { lie: "a conflict carrying it as another type", answer: (op, edited) => ({ status: "conflict", id: op.id, current: { ...edited, type: "folder" } }), reason: "a folder where a request was sent" },
    { lie: "a conflict carrying it from another workspace", answer: (op, edited) => ({ status: "conflict", id: op.id, current: { ...edited, workspaceId: uuidv7() } }), reason: "an item of another workspace" },
    { lie: "an ok carrying another item", answer: (op, _edited, other) => ({ status: "ok", id: op.id, item: { ...other, version: other.version + 1 } }), reason: "the state of another item" },
  ])("$lie: refused, the edit waits and is sent again on Retry", async ({ answer, reason }) => {
    const f = await loaded();
    const edited = f.engine.createRequest(f.collection.id, { name: "Edited", url: "https://shop.example/orders" });
    const other = f.engine.createRequest(f.collection.id, { name: "Other", url: "https://other.example/token" });
    await settle(f.engine);
    const conflicts: unknown[] = [];
    f.engine.onConflict((event) => conflicts.push(event));
    f.api.answerBatches((ops: ItemOp[]) => ops.map((op) => answer(op, structuredClone(f.api.stored.get(op.id)!), structuredClone(f.api.stored.get(other.id)!))));
    f.engine.rename(edited.id, "Renamed");
    await settle(f.engine);
    expect({ conflicts, name: nameOf(f.engine.get(edited.id)), waiting: f.engine.hasPendingChanges(edited.id) }).toEqual({ conflicts: [], name: "Renamed", waiting: true });
    expect(f.reports[0]).toContain(reason);
    expect(f.engine.getSnapshot().lastErrorCode).toBe("INCOMPLETE_REPLY");

    await f.engine.retry();
    await settle(f.engine);
    const held = (id: string) => f.engine.decodeDto(f.api.stored.get(id)!).payload as { name: string; url: string };
    expect([held(edited.id), held(other.id)]).toMatchObject([
      { name: "Renamed", url: "https://shop.example/orders" },
      { name: "Other", url: "https://other.example/token" },
    ]);
    expect(f.engine.hasPendingChanges(edited.id)).toBe(false);
  });
});
