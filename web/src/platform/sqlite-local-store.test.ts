// @vitest-environment node
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { generateWorkspaceKey } from "../crypto/workspace-keys";
import { historyEntry, itemDto, newId, upsertOp } from "../test/local-store-fixtures";
import { SqliteFileDatabase } from "../test/sqlite-file-database";
import type { AcceptedStates } from "./accepted-states";
import type { LocalStore } from "./local-store";
import { createRowCipher, localRowAdditionalData } from "./row-cipher";
import type { SqlDatabase } from "./sql-database";
import { createSqliteLocalStore, ITEM_PAGE_ROWS } from "./sqlite-local-store";

beforeAll(readyCrypto);

let db: SqliteFileDatabase;
beforeEach(() => {
  db = new SqliteFileDatabase();
});
afterEach(() => db.close());

function storeFor(userId = newId(), key = generateWorkspaceKey(), database: SqlDatabase = db): LocalStore {
  return createSqliteLocalStore({ db: database, cipher: createRowCipher(key), userId });
}

/** The test's database, with the number of rows of each answer it gave. */
function countingAnswers(): { answered: number[]; counting: SqlDatabase } {
  const answered: number[] = [];
  const counting: SqlDatabase = {
    select: async (query, values) => {
      const rows = await db.select(query, values);
      answered.push(rows.length);
      return rows as never;
    },
    execute: (query, values) => db.execute(query, values),
    executeAll: (statements) => db.executeAll(statements),
  };
  return { answered, counting };
}

const column = (query: string, ...values: unknown[]) => db.raw.prepare(query).pluck().get(...values) as string;
const setColumn = (query: string, ...values: unknown[]) => db.raw.prepare(query).run(...values);

describe("sealed columns", () => {
  it("hold envelopes bound to their row, never the content", async () => {
    const store = storeFor();
    const ws = newId();
    const item = itemDto(ws);
    const entry = historyEntry(ws);
    await store.persistence.saveItems(ws, [item]);
    const record = await store.persistence.outbox.add(ws, { ops: [upsertOp()], createdAt: "2026-03-01T10:00:00.000Z" });
    await store.history.add(entry);
    await store.kv.set("me", "secret text");
    const ownItem = newId();
    await store.persistence.ownStates.save(ws, { [ownItem]: [7, 2] });

    const sealed = [
      column("SELECT payload_json FROM items WHERE id = ?", item.id),
      column("SELECT op_json FROM outbox WHERE id = ?", record.id),
      column("SELECT request_json FROM history WHERE id = ?", entry.id),
      column("SELECT response_meta_json FROM history WHERE id = ?", entry.id),
      column("SELECT response_body_preview FROM history WHERE id = ?", entry.id),
      column("SELECT value FROM kv WHERE key LIKE '%:me'"),
      column("SELECT value FROM kept_entries WHERE record = 'ownStates'"),
    ];
    for (const text of sealed) {
      expect(Object.keys(JSON.parse(text))).toEqual(["v", "kv", "nonce", "data"]);
      expect(JSON.parse(text)).toMatchObject({ v: 1, kv: 1 });
    }
    const everything = sealed.join("\n");
    for (const plain of [item.updatedBy, "secret-token", "List users", "application/json", entry.responseBodyPreview!, "secret text", ownItem]) {
      expect(everything).not.toContain(plain);
    }
  });

  it("use the row's place as additional data", () => {
    expect(localRowAdditionalData("outbox", 6)).toBe("vn1|local|outbox|6");
    expect(localRowAdditionalData("kv", "user-1:me")).toBe("vn1|local|kv|user-1:me");
  });

  it("refuse a key that is not 32 bytes", () => {
    expect(() => createRowCipher(new Uint8Array(31))).toThrow("The local DB key must be 32 bytes");
  });
});

describe("rows that do not open under the user's key and row are no value", () => {
  const ws = newId();
  const tamper = (text: string) => {
    const envelope = JSON.parse(text);
    const data = envelope.data as string;
    return JSON.stringify({ ...envelope, data: (data[0] === "A" ? "B" : "A") + data.slice(1) });
  };

  it.each([
    { case: "altered ciphertext", change: (text: string) => tamper(text) },
    { case: "text that is no JSON", change: () => "not json" },
    { case: "a version-0 envelope", change: () => JSON.stringify({ v: 0, data: btoa('{"payload":null,"updatedBy":"x"}') }) },
    { case: "an envelope without its nonce", change: (text: string) => JSON.stringify({ ...JSON.parse(text), nonce: 7 }) },
  ])("an item with $case is skipped", async ({ change }) => {
    const store = storeFor();
    const [kept, broken] = [itemDto(ws), itemDto(ws)];
    await store.persistence.saveItems(ws, [kept, broken]);
    setColumn("UPDATE items SET payload_json = ? WHERE id = ?", change(column("SELECT payload_json FROM items WHERE id = ?", broken.id)), broken.id);
    expect(await store.persistence.loadItems(ws)).toEqual([kept]);
  });

  it("an item row copied into another item's row is skipped, the original still reads", async () => {
    const store = storeFor();
    const [a, b] = [itemDto(ws), itemDto(ws)];
    await store.persistence.saveItems(ws, [a, b]);
    setColumn("UPDATE items SET payload_json = (SELECT payload_json FROM items WHERE id = ?) WHERE id = ?", a.id, b.id);
    expect(await store.persistence.loadItems(ws)).toEqual([a]);
  });

  it("an outbox row moved to another id is skipped", async () => {
    const store = storeFor();
    const first = await store.persistence.outbox.add(ws, { ops: [upsertOp()], createdAt: "2026-03-01T10:00:00.000Z" });
    const second = await store.persistence.outbox.add(ws, { ops: [upsertOp()], createdAt: "2026-03-01T10:00:01.000Z" });
    setColumn("UPDATE outbox SET op_json = (SELECT op_json FROM outbox WHERE id = ?) WHERE id = ?", first.id, second.id);
    expect(await store.persistence.outbox.peek(ws)).toEqual([first]);
  });

  it.each(["request_json", "response_meta_json", "response_body_preview"])(
    "a history entry whose %s comes from another entry is skipped",
    async (name) => {
      const store = storeFor();
      const [a, b] = [historyEntry(ws), historyEntry(ws, { createdAt: "2026-03-01T11:00:00.000Z" })];
      await store.history.add(a);
      await store.history.add(b);
      setColumn(`UPDATE history SET ${name} = (SELECT ${name} FROM history WHERE id = ?) WHERE id = ?`, a.id, b.id);
      expect(await store.history.list(ws)).toEqual([a]);
    },
  );

  it("a kv value moved to another key, or sealed by another user's key, reads as null", async () => {
    const userId = newId();
    const store = storeFor(userId);
    await store.kv.set("me", "mine");
    await store.kv.set("workspaces", "[]");
    setColumn("UPDATE kv SET value = (SELECT value FROM kv WHERE key = ?) WHERE key = ?", `${userId}:me`, `${userId}:workspaces`);
    expect([await store.kv.get("me"), await store.kv.get("workspaces")]).toEqual(["mine", null]);

    await storeFor(userId, generateWorkspaceKey()).kv.set("me", "written with a replaced key");
    expect(await store.kv.get("me")).toBeNull();
  });

  it.each([
    { case: "kept whole, sealed by another user's key", keep: (other: LocalStore, _mine: LocalStore, item: string) => other.kv.set(`ownStates.${ws}`, JSON.stringify({ states: { [item]: [3, 1] } })) },
    { case: "kept whole as text that is no JSON", keep: (_other: LocalStore, mine: LocalStore) => mine.kv.set(`ownStates.${ws}`, "not json") },
    { case: "kept whole with a state that is no pair of counts", keep: (_other: LocalStore, mine: LocalStore, item: string) => mine.kv.set(`ownStates.${ws}`, JSON.stringify({ states: { [item]: [3, -1] } })) },
    { case: "kept whole with no states at all", keep: (_other: LocalStore, mine: LocalStore) => mine.kv.set(`ownStates.${ws}`, JSON.stringify([])) },
    { case: "kept as an entry sealed by another user's key", keep: (other: LocalStore, _mine: LocalStore, item: string) => other.persistence.ownStates.save(ws, { [item]: [3, 1] }) },
  ])("a record of own item states $case reads as none, as in a store from before it was kept", async ({ keep }) => {
    const userId = newId();
    const store = storeFor(userId);
    await keep(storeFor(userId, generateWorkspaceKey()), store, newId());
    expect(await store.persistence.ownStates.load(ws)).toBeNull();
  });

  it("a record of own item states an earlier run kept whole moves into its entries, and moves again after a crash before it was let go", async () => {
    const store = storeFor();
    const [item, other] = [newId(), newId()];
    const kept = { [item]: [7, 2], [other]: [8, 1] };
    await store.kv.set(`ownStates.${ws}`, JSON.stringify({ states: kept }));
    // The device dies as the record is let go: the entries are written, the record stays.
    const execute = db.execute.bind(db);
    db.execute = async (query, values) => {
      if (query.startsWith("DELETE FROM kv")) throw new Error("killed");
      return execute(query, values);
    };
    await expect(store.persistence.ownStates.load(ws)).rejects.toThrow("killed");
    db.execute = execute;
    expect(column("SELECT COUNT(*) FROM kept_entries WHERE record = 'ownStates'")).toBe(2);

    expect(await store.persistence.ownStates.load(ws)).toEqual(kept);
    expect(await store.kv.get(`ownStates.${ws}`)).toBeNull();
    await store.persistence.ownStates.save(ws, { [other]: null });
    expect(await store.persistence.ownStates.load(ws)).toEqual({ [item]: [7, 2] });
  });

  it("items another user's key sealed stay theirs; the sequence number then restarts at 0", async () => {
    const [mine, theirs] = [storeFor(), storeFor()];
    const item = itemDto(ws);
    await theirs.persistence.saveItems(ws, [item]);
    await theirs.persistence.setLastSeq(ws, 42);
    expect(await mine.persistence.loadItems(ws)).toEqual([]);
    expect(await mine.persistence.getLastSeq(ws)).toBe(0);
    expect(await theirs.persistence.getLastSeq(ws)).toBe(42);
  });

  it("an item row without a payload column never counts", async () => {
    const store = storeFor();
    const item = itemDto(ws);
    await store.persistence.saveItems(ws, [item]);
    await store.persistence.setLastSeq(ws, 5);
    setColumn("UPDATE items SET payload_json = NULL WHERE id = ?", item.id);
    expect(await store.persistence.loadItems(ws)).toEqual([]);
    expect(await store.persistence.getLastSeq(ws)).toBe(0);
  });
});

describe("items", () => {
  it("writes 1500 items as three statements of 727, 727 and 46 rows", async () => {
    const ws = newId();
    const items = Array.from({ length: 1500 }, () => itemDto(ws));
    await storeFor().persistence.saveItems(ws, items);
    const inserts = db.statementsStartingWith("INSERT OR REPLACE INTO items");
    expect(inserts.map((statement) => statement.values.length / 11)).toEqual([727, 727, 46]);
    expect(inserts[0]?.query.startsWith("INSERT OR REPLACE INTO items (id, workspace_id, type, parent_id, collection_id, sort_key, version, seq, payload_json, deleted, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?), (")).toBe(true);
    expect(column("SELECT COUNT(*) FROM items")).toBe(1500);
  });

  it("reads a workspace larger than a page of rows whole, each row once and in stored order, a page per answer", async () => {
    const [ws, other, userId, key] = [newId(), newId(), newId(), generateWorkspaceKey()];
    const { answered, counting } = countingAnswers();
    const store = storeFor(userId, key, counting);
    const items = Array.from({ length: ITEM_PAGE_ROWS * 2 + 1 }, () => itemDto(ws));
    // Another workspace's rows lie between this one's, and a row written again moves to the end.
    await store.persistence.saveItems(ws, items.slice(0, ITEM_PAGE_ROWS));
    await store.persistence.saveItems(other, [itemDto(other), itemDto(other)]);
    await store.persistence.saveItems(ws, items.slice(ITEM_PAGE_ROWS));
    const rewritten = { ...items[0]!, version: 2 };
    await store.persistence.saveItems(ws, [rewritten]);
    answered.length = 0;
    expect(await store.persistence.loadItems(ws)).toEqual([...items.slice(1), rewritten]);
    expect(answered.length).toBeGreaterThan(1);
    expect(Math.max(...answered)).toBeLessThanOrEqual(ITEM_PAGE_ROWS);
  });

  it("asks for the next page of a workspace's rows before it opens the rows of the one it has", async () => {
    const [ws, userId, key] = [newId(), newId(), generateWorkspaceKey()];
    const events: string[] = [];
    const cipher = createRowCipher(key);
    const noting: SqlDatabase = {
      select: (query, values) => {
        if (query.includes("FROM items")) events.push("read");
        return db.select(query, values);
      },
      execute: (query, values) => db.execute(query, values),
      executeAll: (statements) => db.executeAll(statements),
    };
    const store = createSqliteLocalStore({
      db: noting,
      cipher: { ...cipher, decrypt: (...args: Parameters<typeof cipher.decrypt>) => (events.push("open"), cipher.decrypt(...args)) },
      userId,
    });
    const items = Array.from({ length: ITEM_PAGE_ROWS + 1 }, () => itemDto(ws));
    await store.persistence.saveItems(ws, items);
    events.length = 0;
    expect(await store.persistence.loadItems(ws)).toEqual(items);
    expect(events.slice(0, 2)).toEqual(["read", "read"]);
    expect(events.filter((event) => event === "read")).toHaveLength(2);
  });

  it("reads a workspace's accepted states, more than a page of them, whole and a page per answer, giving the thread turns", async () => {
    const [ws, other, userId] = [newId(), newId(), newId()];
    const { answered, counting } = countingAnswers();
    const store = storeFor(userId, generateWorkspaceKey(), counting);
    const states: AcceptedStates = {};
    for (let n = 0; n <= ITEM_PAGE_ROWS * 2; n++) states[newId()] = n % 3 === 0 ? [n + 1, false, { [`nonce-${n}`]: n + 1 }] : [n + 1, true];
    await store.acceptedStates.save(ws, states);
    await store.acceptedStates.save(other, { [newId()]: [1, true] });
    answered.length = 0;
    // The test's database answers at once: only the read itself can give the thread its turns.
    let turns = 0;
    let reading = true;
    const turn = () => {
      turns += 1;
      if (reading) setImmediate(turn);
    };
    setImmediate(turn);
    const loaded = await store.acceptedStates.load(ws).finally(() => (reading = false));
    expect(loaded).toEqual(states);
    expect(turns).toBeGreaterThanOrEqual(2);
    expect(answered.length).toBeGreaterThan(1);
    expect(Math.max(...answered)).toBeLessThanOrEqual(ITEM_PAGE_ROWS);
    expect(await store.acceptedStates.load(newId())).toBeNull();
  });

  it("stores the plain columns as the server sent them and deleted as 0 or 1", async () => {
    const ws = newId();
    const [live, gone] = [itemDto(ws, { sortKey: "Zz9" }), itemDto(ws, { deleted: true })];
    await storeFor().persistence.saveItems(ws, [live, gone]);
    const rows = db.raw.prepare("SELECT id, workspace_id, type, parent_id, collection_id, sort_key, version, seq, deleted, updated_at FROM items ORDER BY rowid").all();
    expect(rows).toEqual(
      [live, gone].map((item) => ({
        id: item.id,
        workspace_id: ws,
        type: item.type,
        parent_id: item.parentId,
        collection_id: item.collectionId,
        sort_key: item.sortKey,
        version: item.version,
        seq: item.seq,
        deleted: item.deleted ? 1 : 0,
        updated_at: item.updatedAt,
      })),
    );
  });

  it("records the time of the last sequence write", async () => {
    const ws = newId();
    const store = createSqliteLocalStore({
      db,
      cipher: createRowCipher(generateWorkspaceKey()),
      userId: newId(),
      now: () => new Date("2026-04-02T08:30:00.000Z"),
    });
    await store.persistence.setLastSeq(ws, 12);
    expect(db.raw.prepare("SELECT last_seq, last_pulled_at FROM sync_state").get()).toEqual({ last_seq: 12, last_pulled_at: "2026-04-02T08:30:00.000Z" });
  });
});

/** Lets a test fail chosen statements of a real database. */
function failingOn(prefix: string, failures: number): SqlDatabase & { failed: number } {
  const wrapper = {
    failed: 0,
    select: db.select.bind(db),
    // Only single statements are failed: the outbox writes its records one statement at a time.
    executeAll: db.executeAll.bind(db),
    async execute(query: string, values: readonly unknown[]) {
      if (query.startsWith(prefix) && wrapper.failed < failures) {
        wrapper.failed++;
        throw "database is locked";
      }
      return db.execute(query, values);
    },
  };
  return wrapper;
}

describe("accepted item states", () => {
  it("are written 4000 entries to a statement, so that a record an earlier run kept whole of 9000 items takes three", async () => {
    const ws = newId();
    const states = Object.fromEntries(Array.from({ length: 9000 }, (_, n) => [newId(), [n + 1, n % 2 === 0] as [number, boolean]]));
    const store = storeFor();
    await store.acceptedStates.save(ws, states);
    const writes = db.statementsStartingWith("INSERT INTO accepted_states");
    expect(writes.map(({ values }) => Object.keys(JSON.parse(values[2] as string)).length)).toEqual([4000, 4000, 1000]);
    expect(await store.acceptedStates.load(ws)).toEqual(states);
  });
});

describe("a write of several statements", () => {
  const [kept, gone, ws] = [newId(), newId(), newId()];
  it.each([
    { write: "own states set and let go", statements: 2, run: (store: LocalStore) => store.persistence.ownStates.save(ws, { [kept]: [4, 2], [gone]: null }) },
    { write: "own states kept alone", statements: 2, run: (store: LocalStore) => store.persistence.ownStates.keepOnly(ws, { [kept]: [4, 2] }) },
    { write: "1500 items", statements: 3, run: (store: LocalStore) => store.persistence.saveItems(ws, Array.from({ length: 1500 }, () => itemDto(ws))) },
    {
      write: "9000 accepted states",
      statements: 3,
      run: (store: LocalStore) => store.acceptedStates.save(ws, Object.fromEntries(Array.from({ length: 9000 }, (_, n) => [newId(), [n + 1, true] as [number, boolean]]))),
    },
  ])("waits for the database once: $write", async ({ statements, run }) => {
    const store = storeFor();
    await store.persistence.ownStates.save(ws, { [gone]: [3, 1] });
    const [callsBefore, statementsBefore] = [db.calls, db.statements.length];
    await run(store);
    expect({ calls: db.calls - callsBefore, statements: db.statements.length - statementsBefore }).toEqual({ calls: 1, statements });
  });

  it("keeps none of its statements when one fails", async () => {
    const store = storeFor();
    await store.persistence.ownStates.save(ws, { [gone]: [3, 1] });
    db.raw.exec("CREATE TRIGGER refuse_removal BEFORE DELETE ON kept_entries BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    await expect(store.persistence.ownStates.save(ws, { [kept]: [4, 2], [gone]: null })).rejects.toThrow("disk full");
    db.raw.exec("DROP TRIGGER refuse_removal");
    expect(await store.persistence.ownStates.load(ws)).toEqual({ [gone]: [3, 1] });
  });
});

describe("the outbox", () => {
  it("chooses ids one add at a time, whatever the stores on the database", async () => {
    const [a, b] = [storeFor(), storeFor()];
    const ws = newId();
    const adds = Array.from({ length: 6 }, (_, n) =>
      (n % 2 ? a : b).persistence.outbox.add(ws, { ops: [upsertOp()], createdAt: `2026-03-01T10:00:0${n}.000Z` }),
    );
    expect((await Promise.all(adds)).map((record) => record.id)).toEqual([1, 2, 3, 4, 5, 6]);
    const outboxStatements = db.statements.map((statement) => statement.query.slice(0, 11));
    expect(outboxStatements).toEqual(Array(6).fill(["SELECT MAX(", "INSERT INTO"]).flat());
  });

  it("keeps counting after the newest rows were removed, past the highest id ever used", async () => {
    const store = storeFor();
    const ws = newId();
    for (let n = 0; n < 3; n++) await store.persistence.outbox.add(ws, { ops: [], createdAt: "2026-03-01T10:00:00.000Z" });
    await store.persistence.outbox.remove(3);
    await store.persistence.outbox.remove(2);
    expect((await store.persistence.outbox.add(ws, { ops: [], createdAt: "2026-03-01T10:00:00.000Z" })).id).toBe(4);
  });

  it.each([
    { failures: 2, outcome: "succeeds on the third try" },
    { failures: 3, outcome: "fails with the third failure" },
  ])("an insert that fails $failures times $outcome", async ({ failures }) => {
    const flaky = failingOn("INSERT INTO outbox", failures);
    const store = storeFor(newId(), generateWorkspaceKey(), flaky);
    const ws = newId();
    const added = store.persistence.outbox.add(ws, { ops: [upsertOp()], createdAt: "2026-03-01T10:00:00.000Z" });
    if (failures < 3) {
      expect((await added).id).toBe(1);
      expect(await store.persistence.outbox.peek(ws)).toEqual([await added]);
    } else {
      await expect(added).rejects.toBe("database is locked");
      expect(await store.persistence.outbox.peek(ws)).toEqual([]);
      // The chain goes on after a failed step.
      expect((await store.persistence.outbox.add(ws, { ops: [], createdAt: "2026-03-01T10:00:00.000Z" })).id).toBe(1);
    }
    expect(flaky.failed).toBe(failures);
  });

  it("forgetting a workspace leaves the unsent rows another user sealed", async () => {
    const [mine, theirs] = [storeFor(), storeFor()];
    const ws = newId();
    await mine.persistence.outbox.add(ws, { ops: [upsertOp()], createdAt: "2026-03-01T10:00:00.000Z" });
    const theirRecord = await theirs.persistence.outbox.add(ws, { ops: [upsertOp()], createdAt: "2026-03-01T10:00:01.000Z" });
    await mine.persistence.outbox.add(ws, { ops: [upsertOp()], createdAt: "2026-03-01T10:00:02.000Z" });

    await mine.forgetWorkspace(ws);

    expect(await mine.persistence.outbox.peek(ws)).toEqual([]);
    expect(await theirs.persistence.outbox.peek(ws)).toEqual([theirRecord]);
  });
});

describe("kept history bodies", () => {
  const ws = newId();

  it("refuses a kept body that comes from another entry when it is read, and lists the entry without it", async () => {
    const store = storeFor();
    const [a, b] = [historyEntry(ws), historyEntry(ws, { createdAt: "2026-03-01T11:00:00.000Z" })];
    await store.history.add(a);
    await store.history.add(b);
    setColumn("UPDATE history SET response_body_preview = (SELECT response_body_preview FROM history WHERE id = ?) WHERE id = ?", a.id, b.id);
    expect((await store.history.listings(ws)).map((entry) => entry.id)).toEqual([b.id, a.id]);
    await expect(store.history.preview(b.id)).rejects.toThrow("The kept response of this history entry could not be read.");
    expect(await store.history.preview(a.id)).toBe(a.responseBodyPreview);
  });

  it("reads no other user's kept body", async () => {
    const [mine, theirs] = [storeFor(), storeFor()];
    const theirEntry = historyEntry(ws);
    await theirs.history.add(theirEntry);
    expect(await mine.history.preview(theirEntry.id)).toBeNull();
  });
});

describe("per-user rows", () => {
  it("keep each user's history, favourites and kv apart on one database", async () => {
    const [mine, theirs] = [storeFor(), storeFor()];
    const ws = newId();
    const theirEntry = historyEntry(ws);
    await theirs.history.add(theirEntry);
    await theirs.favourites.replace(ws, ["item-t"]);
    await theirs.kv.set("me", "them");
    await mine.history.add(historyEntry(ws));
    await mine.favourites.replace(ws, ["item-m"]);
    await mine.kv.set("me", "me");

    await mine.history.remove(theirEntry.id);
    await mine.forgetWorkspace(ws);

    expect(await theirs.history.list(ws)).toEqual([theirEntry]);
    expect(await theirs.favourites.list(ws)).toEqual(["item-t"]);
    expect([await theirs.kv.get("me"), await mine.kv.get("me")]).toEqual(["them", "me"]);
  });
});

describe("favourites", () => {
  it("store the ids once each in the order of the last replace, with two statements each time", async () => {
    const store = storeFor();
    const ws = newId();
    await store.favourites.replace(ws, ["a", "b", "a", "c"]);
    expect(await store.favourites.list(ws)).toEqual(["a", "b", "c"]);
    await store.favourites.replace(ws, ["c", "a"]);
    expect(await store.favourites.list(ws)).toEqual(["c", "a"]);
    await store.favourites.replace(ws, []);
    expect(await store.favourites.list(ws)).toEqual([]);
    expect(db.statements.filter((statement) => !statement.query.startsWith("SELECT"))).toHaveLength(6);
  });

  it("two replaces at once never mix", async () => {
    const store = storeFor();
    const ws = newId();
    await Promise.all([store.favourites.replace(ws, ["a", "b"]), store.favourites.replace(ws, ["c"])]);
    expect(await store.favourites.list(ws)).toEqual(["c"]);
  });
});
