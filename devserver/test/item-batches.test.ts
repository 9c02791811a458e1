import { ItemBatchResponse, ItemChangesResponse, type ItemOpResult, type WorkspaceItemDto, newEntityId } from "@velorn/shared";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { advanceClock, fakeEnvelope, signUp, type TestAccount } from "./support/accounts";
import { call } from "./support/http";
import { useTestServer } from "./support/server";
import { createWorkspace, joinWorkspace, remove, sendBatch, upsert } from "./support/workspaces";

const server = useTestServer();
let owner: TestAccount;
let workspaceId: string;

beforeAll(async () => {
  owner = await signUp(server.origin, "owner");
});
beforeEach(async () => {
  workspaceId = await createWorkspace(server.origin, owner);
});

async function batch(ops: object[]): Promise<ItemOpResult[]> {
  const reply = await sendBatch(server.origin, owner, workspaceId, ops);
  expect(reply.status).toBe(200);
  const parsed = ItemBatchResponse.parse(reply.body);
  expect(parsed.results.map((result) => result.id)).toEqual(ops.map((op) => (op as { id: string }).id));
  return parsed.results;
}

function okItem(result: ItemOpResult | undefined): WorkspaceItemDto {
  if (result?.status !== "ok") throw new Error(`expected ok, got ${JSON.stringify(result)}`);
  return result.item;
}

async function allItems(): Promise<Map<string, WorkspaceItemDto>> {
  const reply = await call(server.origin, "GET", `/v1/workspaces/${workspaceId}/items?since=0&limit=1000`, { token: owner.accessToken });
  return new Map(ItemChangesResponse.parse(reply.body).items.map((item) => [item.id, item]));
}

describe("item batches", () => {
  it("creates, updates and deletes with versions and sequence numbers", async () => {
    const collection = upsert("collection", null);
    const payload = fakeEnvelope();
    const [created] = await batch([{ ...collection, payload }]);
    const stored = okItem(created);
    expect(stored).toMatchObject({ id: collection.id, workspaceId, collectionId: collection.id, version: 1, seq: 1, deleted: false, payload, updatedBy: owner.userId });

    const update = upsert("collection", null, 1, collection.id);
    const [updated] = await batch([update]);
    expect(okItem(updated)).toMatchObject({ version: 2, seq: 2, payload: update.payload });

    const [stale] = await batch([upsert("collection", null, 1, collection.id)]);
    expect(stale).toMatchObject({ status: "conflict", current: { version: 2, payload: update.payload } });

    const [deleted] = await batch([remove(collection.id, 2)]);
    expect(okItem(deleted)).toMatchObject({ deleted: true, version: 3, seq: 3 });
    const [again] = await batch([remove(collection.id, 0)]);
    expect(okItem(again)).toMatchObject({ deleted: true, version: 3, seq: 3 });
    const [onTombstone] = await batch([upsert("collection", null, 3, collection.id)]);
    expect(onTombstone?.status).toBe("conflict");
  });

  it("checks parents against the state the whole batch leaves", async () => {
    const collection = upsert("collection", null);
    const folder = upsert("folder", collection.id);
    const request = upsert("request", folder.id);
    const results = await batch([request, folder, collection]);
    expect(results.map((result) => result.status)).toEqual(["ok", "ok", "ok"]);
    expect(okItem(results[0]).collectionId).toBe(collection.id);
    expect(results.map((result) => okItem(result).seq)).toEqual([1, 2, 3]);

    const doomed = upsert("folder", collection.id);
    const underDoomed = upsert("request", doomed.id);
    const orphan = upsert("request", newEntityId());
    const refused = await batch([
      underDoomed,
      { ...doomed, parentId: request.id },
      orphan,
      upsert("request", null),
      upsert("example", folder.id),
      upsert("environment", collection.id),
    ]);
    expect(refused.map((result) => (result.status === "error" ? result.code : result.status))).toEqual([
      "INVALID_PARENT",
      "INVALID_PARENT",
      "INVALID_PARENT",
      "INVALID_PARENT",
      "INVALID_PARENT",
      "INVALID_PARENT",
    ]);
    expect(refused[0]).toMatchObject({ message: "This item can't be moved there." });

    const parentDeletedLater = await batch([upsert("request", folder.id), remove(folder.id, 1)]);
    expect(parentDeletedLater.map((result) => result.status)).toEqual(["error", "ok"]);
  });

  it("refuses cycles and folders nested deeper than eight", async () => {
    const collection = upsert("collection", null);
    const chain = [upsert("folder", collection.id)];
    for (let depth = 2; depth <= 8; depth++) chain.push(upsert("folder", chain[chain.length - 1]!.id));
    await batch([collection, ...chain]);
    const [tooDeep, requestIsFine] = await batch([upsert("folder", chain[7]!.id), upsert("request", chain[7]!.id)]);
    expect(tooDeep).toMatchObject({ status: "error", code: "MAX_DEPTH", message: "Folders can be nested up to 8 levels." });
    expect(requestIsFine!.status).toBe("ok");
    const [cycle] = await batch([{ ...chain[0]!, parentId: chain[3]!.id, baseVersion: 1 }]);
    expect(cycle).toMatchObject({ status: "error", code: "CYCLE", message: "A folder can't be moved into itself." });
  });

  it("answers each operation on its own", async () => {
    const collection = upsert("collection", null);
    await batch([collection]);
    const huge = { ...upsert("request", collection.id), payload: { v: 1, kv: 1, nonce: fakeEnvelope().nonce, data: "A".repeat(2_800_004) } };
    const request = upsert("request", collection.id);
    const otherWorkspace = await createWorkspace(server.origin, owner);
    const foreign = upsert("collection", null);
    await sendBatch(server.origin, owner, otherWorkspace, [foreign]);
    const results = await batch([
      huge,
      request,
      upsert("request", collection.id, 4),
      upsert("folder", null, 1, collection.id),
      remove(newEntityId(), 1),
      foreign,
    ]);
    expect(results.map((result) => (result.status === "error" ? result.code : result.status))).toEqual([
      "PAYLOAD_TOO_LARGE",
      "ok",
      "NOT_FOUND",
      "VALIDATION_ERROR",
      "NOT_FOUND",
      "INVALID_ID",
    ]);
  });

  it("carries moves and deletes down to the whole subtree without raising its versions", async () => {
    const first = upsert("collection", null);
    const second = upsert("collection", null);
    const folder = upsert("folder", first.id);
    const request = upsert("request", folder.id);
    const example = upsert("example", request.id);
    await batch([first, second, folder, request, example]);

    const [moved] = await batch([{ ...folder, parentId: second.id, baseVersion: 1 }]);
    expect(okItem(moved)).toMatchObject({ collectionId: second.id, version: 2 });
    let items = await allItems();
    expect(items.get(request.id)).toMatchObject({ collectionId: second.id, version: 1 });
    expect(items.get(example.id)).toMatchObject({ collectionId: second.id, version: 1 });
    expect(items.get(example.id)!.seq).toBeGreaterThan(5);

    await batch([remove(second.id, 1)]);
    items = await allItems();
    for (const id of [second.id, folder.id, request.id, example.id]) expect(items.get(id)!.deleted).toBe(true);
    expect(items.get(request.id)!.version).toBe(1);
    expect(items.get(first.id)!.deleted).toBe(false);
  });

  it("stamps what goes with a deleted folder with the deleting member and the delete's time, and a move with neither", async () => {
    const editor = await signUp(server.origin, "editor");
    await joinWorkspace(server.origin, owner, workspaceId, editor, "editor");
    const collection = upsert("collection", null);
    const other = upsert("collection", null);
    const folder = upsert("folder", collection.id);
    await batch([collection, other, folder]);
    const request = upsert("request", folder.id);
    const example = upsert("example", request.id);
    const saved = await sendBatch(server.origin, editor, workspaceId, [request, example]);
    const savedAt = ItemBatchResponse.parse(saved.body).results.map(okItem)[0]!.updatedAt;

    await advanceClock(server.origin, 120_000);
    await batch([{ ...folder, parentId: other.id, baseVersion: 1 }]);
    let items = await allItems();
    expect(items.get(request.id)).toMatchObject({ collectionId: other.id, updatedBy: editor.userId, updatedAt: savedAt });

    await advanceClock(server.origin, 120_000);
    const deletedAt = okItem((await batch([remove(folder.id, 2)]))[0]).updatedAt;
    expect(deletedAt).not.toBe(savedAt);
    items = await allItems();
    for (const id of [request.id, example.id]) {
      expect(items.get(id)).toMatchObject({ deleted: true, version: 1, updatedBy: owner.userId, updatedAt: deletedAt });
    }
  });
});

describe("what a batch reads", () => {
  /** Rows the database hands the server while `work` runs: a count of work, whatever the machine's speed. */
  async function rowsReadDuring(work: () => Promise<unknown>): Promise<number> {
    const db = server.ctx.db;
    const prepare = db.prepare;
    let rows = 0;
    db.prepare = ((sql: string) => {
      const statement = prepare.call(db, sql);
      const all = statement.all.bind(statement) as (...args: unknown[]) => unknown[];
      const get = statement.get.bind(statement) as (...args: unknown[]) => unknown;
      statement.all = ((...args: unknown[]) => {
        const found = all(...args);
        rows += found.length;
        return found;
      }) as typeof statement.all;
      statement.get = ((...args: unknown[]) => {
        const found = get(...args);
        if (found !== undefined) rows += 1;
        return found;
      }) as typeof statement.get;
      return statement;
    }) as typeof db.prepare;
    try {
      await work();
    } finally {
      db.prepare = prepare;
    }
    return rows;
  }

  it.each([
    ["a request created in another collection", (big: string, _folder: string, other: string) => [upsert("request", other)]],
    ["a small folder deleted beside many requests", (_big: string, folder: string) => [remove(folder, 1)]],
    ["a small folder moved out of a large collection", (_big: string, folder: string, other: string) => [{ ...upsert("folder", other, 1, folder) }]],
    ["a request added to a large collection", (big: string) => [upsert("request", big)]],
  ])("reads what %s reaches, not the whole workspace", async (_case, ops) => {
    const big = upsert("collection", null);
    const other = upsert("collection", null);
    const folder = upsert("folder", big.id);
    await batch([big, other, folder, upsert("request", folder.id), upsert("request", folder.id)]);
    for (let round = 0; round < 6; round++) await batch(Array.from({ length: 50 }, () => upsert("request", big.id)));
    const results: ItemOpResult[] = [];
    const read = await rowsReadDuring(async () => results.push(...(await batch(ops(big.id, folder.id, other.id)))));
    expect(results.map((result) => result.status)).toEqual(["ok"]);
    // Auth, membership, the items named and their parents: a handful, against the 300 requests beside them.
    expect(read).toBeLessThan(40);
  });
});

describe("deletes and what their device saw", () => {
  type Op = ReturnType<typeof upsert>;
  type Tree = Record<"c" | "f" | "r" | "g" | "s" | "x", Op>;

  /** c holds folder f, f holds request r and folder g, g holds request s; r has example x. Seq 1 to 6. */
  async function tree(): Promise<Tree> {
    const c = upsert("collection", null);
    const f = upsert("folder", c.id);
    const r = upsert("request", f.id);
    const g = upsert("folder", f.id);
    const s = upsert("request", g.id);
    const x = upsert("example", r.id);
    await batch([c, f, r, g, s, x]);
    return { c, f, r, g, s, x };
  }

  const edit = (op: Op, baseVersion: number, parentId = op.parentId) => ({ ...op, parentId, baseVersion, payload: fakeEnvelope() });

  // What another device did after the deleting device pulled to seq 6, then the delete's pulled position.
  it.each<[string, number | undefined, string, (items: Tree) => Promise<unknown>]>([
    ["an edit deep below", 6, "conflict", ({ s }) => batch([edit(s, 1)])],
    ["an edit of an example below", 6, "conflict", ({ x }) => batch([edit(x, 1)])],
    ["an item moved in", 7, "conflict", async ({ c, f }) => {
      const moved = upsert("request", c.id);
      await batch([moved]);
      await batch([edit(moved, 1, f.id)]);
    }],
    ["an edit below that was pulled", 7, "ok", ({ s }) => batch([edit(s, 1)])],
    ["an edit below, by an older client's delete", undefined, "ok", ({ s }) => batch([edit(s, 1)])],
    ["an item moved out", 6, "ok", ({ c, r }) => batch([edit(r, 1, c.id)])],
    ["a deletion below", 6, "ok", ({ g }) => batch([remove(g.id, 1)])],
  ])("a folder delete after %s, pulled to %s: %s", async (_case, seenSeq, status, elsewhere) => {
    const items = await tree();
    await elsewhere(items);
    const [result] = await batch([{ ...remove(items.f.id, 1), ...(seenSeq === undefined ? {} : { seenSeq }) }]);
    expect(result!.status).toBe(status);
    const stored = await allItems();
    if (status === "conflict") {
      expect(result).toMatchObject({ current: { id: items.f.id, version: 1, deleted: false } });
      expect(stored.get(items.f.id)!.deleted).toBe(false);
      expect(stored.get(items.s.id)!.deleted).toBe(false);
    } else expect(stored.get(items.f.id)!.deleted).toBe(true);
  });

  it("counts what the same batch names as seen, and judges each delete of a batch on its own", async () => {
    const { c, f, r, s } = await tree();
    await batch([edit(s, 1), edit(r, 1)]);
    // s is named (its version 2 was seen), r is not.
    const results = await batch([edit(s, 2), { ...remove(f.id, 1), seenSeq: 6 }]);
    expect(results.map((result) => result.status)).toEqual(["ok", "conflict"]);
    const [pulled] = await batch([{ ...remove(f.id, 1), seenSeq: okItem(results[0]).seq }]);
    expect(pulled!.status).toBe("ok");

    // Below the delete only what the batch names changed since: the delete goes, and the edit, whose
    // folder goes with it, is refused.
    const named = await tree();
    const unpulled = okItem((await batch([edit(named.s, 1)]))[0]).seq - 1;
    const both = await batch([edit(named.s, 2), { ...remove(named.f.id, 1), seenSeq: unpulled }]);
    expect(both.map((result) => result.status)).toEqual(["error", "ok"]);
    expect((await allItems()).get(named.s.id)!.deleted).toBe(true);

    const other = await tree();
    const before = okItem((await batch([edit(other.s, 1)]))[0]).seq - 1;
    const each = await batch([
      { ...remove(other.g.id, 1), seenSeq: before },
      { ...remove(other.c.id, 1), seenSeq: before + 1 },
      { ...remove(other.r.id, 1), seenSeq: before },
    ]);
    expect(each.map((result) => result.status)).toEqual(["conflict", "ok", "ok"]);
    expect((await allItems()).get(c.id)!.deleted).toBe(false);
    expect((await allItems()).get(other.g.id)!.deleted).toBe(true);
  });
});

describe("item changes", () => {
  it("pages by sequence number and always moves on", async () => {
    const collection = upsert("collection", null);
    const requests = Array.from({ length: 6 }, () => upsert("request", collection.id));
    await batch([collection, ...requests]);
    const seen: WorkspaceItemDto[] = [];
    let since = 0;
    let pages = 0;
    for (let hasMore = true; hasMore; pages++) {
      const reply = await call(server.origin, "GET", `/v1/workspaces/${workspaceId}/items?since=${since}&limit=3`, { token: owner.accessToken });
      const page = ItemChangesResponse.parse(reply.body);
      expect(page.workspaceSeq).toBe(7);
      if (page.items.length > 0) expect(page.nextSince).toBeGreaterThan(since);
      seen.push(...page.items);
      ({ nextSince: since, hasMore } = page);
    }
    expect(pages).toBe(3);
    expect(seen.map((item) => item.seq)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    const after = await call(server.origin, "GET", `/v1/workspaces/${workspaceId}/items?since=7`, { token: owner.accessToken });
    expect(after.body).toEqual({ items: [], nextSince: 7, hasMore: false, workspaceSeq: 7 });
  });

  it.each([
    ["since=-1", 400],
    ["limit=0", 400],
    ["limit=1001", 400],
    ["since=abc", 400],
    ["", 200],
  ])("reads the query %s", async (query, status) => {
    const reply = await call(server.origin, "GET", `/v1/workspaces/${workspaceId}/items?${query}`, { token: owner.accessToken });
    expect(reply.status).toBe(status);
  });
});
