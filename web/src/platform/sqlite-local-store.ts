import type { ItemType, WorkspaceItem, WorkspaceItemDto } from "@velorn/shared";
import type { HistoryEntry, HistoryListing } from "./history-entry";
import type { AcceptedStates } from "./accepted-states";
import type { EntryChanges, LocalStore, OutboxRecord, OutboxWrite, OwnStateRecord, SyncPersistence } from "./local-store";
import { mapInStretches } from "./in-stretches";
import { HISTORY_LIMIT, ownStatesKey, workspaceKvKeys } from "./local-store-limits";
import type { RowCipher } from "./row-cipher";
import { keyedTurns } from "./keyed-turns";
import type { SqlDatabase, SqlStatement } from "./sql-database";
import { chunkRows, insertStatements } from "./sql-rows";

const ITEM_COLUMNS =
  "id, workspace_id, type, parent_id, collection_id, sort_key, version, seq, payload_json, deleted, updated_at";
const ITEM_COLUMN_COUNT = 11;
const SELECT_ITEMS = `SELECT ${ITEM_COLUMNS} FROM items WHERE workspace_id = ?`;
const SELECT_NEWEST_ITEM = `${SELECT_ITEMS} ORDER BY rowid DESC LIMIT 1`;
/**
 * A workspace's rows are read a page at a time, each after the last row of the one before: read in one
 * answer, 100,000 rows are some 200 MB of text that the page parses in one go while every key waits.
 */
export const ITEM_PAGE_ROWS = 1_000;
const SELECT_ITEM_PAGE = `SELECT rowid AS row_number, ${ITEM_COLUMNS} FROM items WHERE workspace_id = ? AND rowid > ? ORDER BY rowid LIMIT ${ITEM_PAGE_ROWS}`;
const INSERT_ITEMS_HEAD = `INSERT OR REPLACE INTO items (${ITEM_COLUMNS})`;

const NEXT_OUTBOX_ID =
  "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'outbox'), 0), COALESCE((SELECT MAX(id) FROM outbox), 0)) + 1 AS id";
// One statement for every record of a write, so that SQLite keeps all of it or none; a rewritten
// record keeps its id and with it its place in the order.
const WRITE_OUTBOX =
  "INSERT INTO outbox (id, workspace_id, op_json, created_at, attempts, last_error) " +
  "SELECT value ->> 0, ?, value ->> 1, value ->> 2, value ->> 3, value ->> 4 FROM json_each(?) WHERE true " +
  "ON CONFLICT(id) DO UPDATE SET workspace_id = excluded.workspace_id, op_json = excluded.op_json, " +
  "created_at = excluded.created_at, attempts = excluded.attempts, last_error = excluded.last_error";
/** The id is part of the sealed row, so a failed insert chooses again; the third failure is the caller's. */
const OUTBOX_INSERT_TRIES = 3;

// An entry keeps the higher version, and its binding once stored: a write never lowers what was
// accepted. Until the item is bound, its unbound nonces gather, each with the version first stored.
const SAVE_ACCEPTED_STATES =
  "INSERT INTO accepted_states (user_id, workspace_id, item_id, version, bound, unbound) " +
  "SELECT ?, ?, key, value ->> 0, value ->> 1, IIF(value ->> 1, NULL, value -> 2) FROM json_each(?) WHERE true " +
  "ON CONFLICT(user_id, workspace_id, item_id) DO UPDATE SET version = MAX(version, excluded.version), bound = MAX(bound, excluded.bound), " +
  "unbound = CASE WHEN MAX(bound, excluded.bound) = 1 THEN NULL WHEN unbound IS NULL THEN excluded.unbound " +
  "WHEN excluded.unbound IS NULL THEN unbound ELSE json_patch(excluded.unbound, unbound) END";

/** A workspace's accepted states are read a page at a time as well, in the order of their item ids. */
const SELECT_ACCEPTED_STATES_PAGE =
  `SELECT item_id, version, bound, unbound FROM accepted_states WHERE user_id = ? AND workspace_id = ? AND item_id > ? ORDER BY item_id LIMIT ${ITEM_PAGE_ROWS}`;

/** The per-user records kept an entry per item or document, each under its own name. */
type KeptRecord = "ownStates" | "drafts" | "heldBack";
const INSERT_KEPT_ENTRIES_HEAD = "INSERT OR REPLACE INTO kept_entries (user_id, workspace_id, record, entry_id, value)";
const KEPT_ENTRY_COLUMN_COUNT = 5;

const HISTORY_LISTING_COLUMNS = "id, user_id, workspace_id, request_item_id, method, url, status, duration_ms, size_bytes, error, request_json, response_meta_json";
const HISTORY_COLUMNS = `${HISTORY_LISTING_COLUMNS}, response_body_preview, created_at`;

interface ItemRow {
  id: string;
  workspace_id: string;
  type: string;
  parent_id: string | null;
  collection_id: string | null;
  sort_key: string;
  version: number;
  seq: number;
  payload_json: string | null;
  deleted: number;
  updated_at: string;
}

interface OutboxRow {
  id: number;
  workspace_id: string;
  op_json: string;
  created_at: string;
  attempts: number;
  last_error: string | null;
}

interface HistoryListingRow {
  id: string;
  user_id: string;
  workspace_id: string;
  request_item_id: string | null;
  method: string;
  url: string;
  status: number | null;
  duration_ms: number | null;
  size_bytes: number | null;
  error: string | null;
  request_json: string;
  response_meta_json: string | null;
  created_at: string;
}

interface HistoryRow extends HistoryListingRow {
  response_body_preview: string | null;
}

export interface SqliteLocalStoreOptions {
  db: SqlDatabase;
  cipher: RowCipher;
  userId: string;
  now?: () => Date;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// One turn per database, shared by every user's store on it: a write that reads before it writes
// (choosing the next outbox id, replacing the favourites) must not interleave with another one.
const serializeOnDb = keyedTurns<SqlDatabase>();

const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

const isOwnState = (state: unknown): state is OwnStateRecord[string] => Array.isArray(state) && state.length === 2 && state.every(isCount);

/** The text an earlier run kept a record of own states in (`{"states": {id: [seq, version]}}`); null for anything else. */
function readOwnStatesRecord(text: string): OwnStateRecord | null {
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(record) || !isRecord(record.states)) return null;
  const states = Object.entries(record.states);
  return states.every(([, state]) => isOwnState(state)) ? (Object.fromEntries(states) as OwnStateRecord) : null;
}

/** A user's store over the shared local database; every user-content column is sealed under their key. */
export function createSqliteLocalStore({ db, cipher, userId, now = () => new Date() }: SqliteLocalStoreOptions): LocalStore {
  const kvKey = (key: string) => `${userId}:${key}`;

  async function kvGet(key: string): Promise<string | null> {
    const fullKey = kvKey(key);
    const [row] = await db.select<{ value: string }>("SELECT value FROM kv WHERE key = ?", [fullKey]);
    if (!row) return null;
    const value = cipher.decrypt("kv", fullKey, row.value);
    return typeof value === "string" ? value : null;
  }

  async function kvSet(key: string, value: string): Promise<void> {
    const fullKey = kvKey(key);
    await db.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", [fullKey, cipher.encrypt("kv", fullKey, value)]);
  }

  async function kvDelete(key: string): Promise<void> {
    await db.execute("DELETE FROM kv WHERE key = ?", [kvKey(key)]);
  }

  const keptEntryRowId = (record: KeptRecord, workspaceId: string, entryId: string) => `${record}.${workspaceId}/${entryId}`;

  /** The entries of a kept record that open under this user's key. */
  async function loadEntries(record: KeptRecord, workspaceId: string): Promise<Map<string, unknown>> {
    const rows = await db.select<{ entry_id: string; value: string }>(
      "SELECT entry_id, value FROM kept_entries WHERE user_id = ? AND workspace_id = ? AND record = ?",
      [userId, workspaceId, record],
    );
    const entries = new Map<string, unknown>();
    for (const row of rows) {
      const value = cipher.decrypt("kept_entries", keptEntryRowId(record, workspaceId, row.entry_id), row.value);
      if (value !== undefined) entries.set(row.entry_id, value);
    }
    return entries;
  }

  /** A write of one or more statements in one call, kept whole or not at all; none for nothing to write. */
  async function writeAll(statements: readonly SqlStatement[]): Promise<void> {
    if (statements.length > 0) await db.executeAll(statements);
  }

  // The entries kept are written and those let go removed in one transaction: each row is replaced
  // whole or not at all, and the change with it.
  function entryStatements(record: KeptRecord, workspaceId: string, changes: EntryChanges<unknown>): SqlStatement[] {
    const kept: unknown[][] = [];
    const gone: string[] = [];
    for (const [entryId, value] of Object.entries(changes)) {
      if (value === null) gone.push(entryId);
      else kept.push([userId, workspaceId, record, entryId, cipher.encrypt("kept_entries", keptEntryRowId(record, workspaceId, entryId), value)]);
    }
    const statements = insertStatements(INSERT_KEPT_ENTRIES_HEAD, KEPT_ENTRY_COLUMN_COUNT, kept);
    if (gone.length === 0) return statements;
    const removal = "DELETE FROM kept_entries WHERE user_id = ? AND workspace_id = ? AND record = ? AND entry_id IN (SELECT value FROM json_each(?))";
    return [...statements, { query: removal, values: [userId, workspaceId, record, JSON.stringify(gone)] }];
  }

  const writeEntries = (record: KeptRecord, workspaceId: string, changes: EntryChanges<unknown>) => writeAll(entryStatements(record, workspaceId, changes));

  /**
   * A record of own states an earlier run kept whole is moved into its entries, then let go; a crash
   * between the two moves it again. One that does not read stays unread, as it always was.
   */
  async function moveOwnStatesRecord(workspaceId: string): Promise<void> {
    const text = await kvGet(ownStatesKey(workspaceId));
    const record = text === null ? null : readOwnStatesRecord(text);
    if (record === null) return;
    await writeEntries("ownStates", workspaceId, record);
    await kvDelete(ownStatesKey(workspaceId));
  }

  // A row another key sealed, or one that was altered or moved, is no item of this user.
  function decodeItemRow(row: ItemRow): WorkspaceItemDto | undefined {
    if (row.payload_json === null) return undefined;
    const sealed = cipher.decrypt("items", row.id, row.payload_json);
    if (!isRecord(sealed) || typeof sealed.updatedBy !== "string") return undefined;
    if (sealed.payload !== null && !isRecord(sealed.payload)) return undefined;
    return {
      id: row.id,
      workspaceId: row.workspace_id,
      type: row.type as ItemType,
      parentId: row.parent_id,
      collectionId: row.collection_id,
      sortKey: row.sort_key,
      payload: sealed.payload as WorkspaceItemDto["payload"],
      version: row.version,
      seq: row.seq,
      deleted: row.deleted !== 0,
      updatedAt: row.updated_at,
      updatedBy: sealed.updatedBy,
    };
  }

  function decodeHistoryListing(row: HistoryListingRow): HistoryListing | undefined {
    const request = cipher.decrypt("history", row.id, row.request_json);
    if (!isRecord(request) || typeof request.name !== "string" || !isRecord(request.request)) return undefined;
    let response: unknown = null;
    if (row.response_meta_json !== null) {
      response = cipher.decrypt("history", row.id, row.response_meta_json);
      if (!isRecord(response)) return undefined;
    }
    return {
      id: row.id,
      workspaceId: row.workspace_id,
      requestItemId: row.request_item_id,
      name: request.name,
      method: row.method,
      url: row.url,
      status: row.status,
      durationMs: row.duration_ms,
      sizeBytes: row.size_bytes,
      error: row.error,
      request: request.request as HistoryEntry["request"],
      response: response as HistoryEntry["response"],
      createdAt: row.created_at,
    };
  }

  /** The kept body as stored for the entry: null for none, undefined when it does not open as the entry's own. */
  function decodePreview(id: string, text: string | null): string | null | undefined {
    if (text === null) return null;
    const preview = cipher.decrypt("history", id, text);
    return typeof preview === "string" ? preview : undefined;
  }

  function decodeHistoryRow(row: HistoryRow): HistoryEntry | undefined {
    const listing = decodeHistoryListing(row);
    const preview = decodePreview(row.id, row.response_body_preview);
    if (!listing || preview === undefined) return undefined;
    return { ...listing, responseBodyPreview: preview };
  }

  function writeOutbox(workspaceId: string, batches: readonly OutboxWrite[]): Promise<OutboxRecord[]> {
    return serializeOnDb(db, async () => {
      for (let attempt = 1; ; attempt++) {
        const [next] = await db.select<{ id: number | null }>(NEXT_OUTBOX_ID, []);
        let fresh = next?.id ?? 1;
        const records = batches.map(
          (batch): OutboxRecord => ({
            id: batch.id ?? fresh++,
            workspaceId,
            ops: batch.ops,
            createdAt: batch.createdAt,
            attempts: batch.attempts ?? 0,
            lastError: batch.lastError ?? null,
          }),
        );
        const rows = records.map((record) => [
          record.id,
          cipher.encrypt("outbox", record.id, record.ops),
          record.createdAt,
          record.attempts,
          record.lastError,
        ]);
        try {
          await db.execute(WRITE_OUTBOX, [workspaceId, JSON.stringify(rows)]);
        } catch (error) {
          if (attempt >= OUTBOX_INSERT_TRIES) throw error;
          continue;
        }
        return records;
      }
    });
  }

  const persistence: SyncPersistence = {
    async loadItems(workspaceId) {
      const items: WorkspaceItemDto[] = [];
      const pageAfter = (after: number) => {
        const page = db.select<ItemRow & { row_number: number }>(SELECT_ITEM_PAGE, [workspaceId, after]);
        // Its failure is met where it is awaited; a page asked for ahead is not awaited if one before fails.
        page.catch(() => undefined);
        return page;
      };
      for (let next = pageAfter(0); ; ) {
        const rows = await next;
        // The next page is asked for before this one is opened, so that the database reads it meanwhile.
        if (rows.length === ITEM_PAGE_ROWS) next = pageAfter(rows.at(-1)!.row_number);
        // Each row is opened with the user's key: for a whole page at once, too long to hold the window.
        for (const item of await mapInStretches(rows, decodeItemRow)) if (item) items.push(item);
        if (rows.length < ITEM_PAGE_ROWS) return items;
      }
    },

    async saveItems(workspaceId, items) {
      const latest = new Map<string, WorkspaceItemDto>();
      for (const item of items) latest.set(item.id, item);
      const rows = [...latest.values()].map((item) => [
        item.id,
        workspaceId,
        item.type,
        item.parentId,
        item.collectionId,
        item.sortKey,
        item.version,
        item.seq,
        cipher.encrypt("items", item.id, { payload: item.payload, updatedBy: item.updatedBy }),
        item.deleted ? 1 : 0,
        item.updatedAt,
      ]);
      await writeAll(insertStatements(INSERT_ITEMS_HEAD, ITEM_COLUMN_COUNT, rows));
    },

    async getLastSeq(workspaceId) {
      const [state] = await db.select<{ last_seq: number }>("SELECT last_seq FROM sync_state WHERE workspace_id = ?", [
        workspaceId,
      ]);
      if (!state?.last_seq) return 0;
      // Rows this key cannot read (the key was replaced or lost) must be fetched again from the start.
      const [newest] = await db.select<ItemRow>(SELECT_NEWEST_ITEM, [workspaceId]);
      if (newest && !decodeItemRow(newest)) return 0;
      return state.last_seq;
    },

    async setLastSeq(workspaceId, seq) {
      await db.execute(
        "INSERT INTO sync_state (workspace_id, last_seq, last_pulled_at) VALUES (?, ?, ?) ON CONFLICT(workspace_id) DO UPDATE SET last_seq = excluded.last_seq, last_pulled_at = excluded.last_pulled_at",
        [workspaceId, seq, now().toISOString()],
      );
    },

    outbox: {
      async add(workspaceId, batch) {
        const [record] = await writeOutbox(workspaceId, [batch]);
        return record!;
      },

      write: writeOutbox,

      async peek(workspaceId) {
        const rows = await db.select<OutboxRow>(
          "SELECT id, workspace_id, op_json, created_at, attempts, last_error FROM outbox WHERE workspace_id = ? ORDER BY id",
          [workspaceId],
        );
        const records: OutboxRecord[] = [];
        for (const row of rows) {
          const ops = cipher.decrypt("outbox", row.id, row.op_json);
          if (!Array.isArray(ops)) continue;
          records.push({
            id: row.id,
            workspaceId: row.workspace_id,
            ops,
            createdAt: row.created_at,
            attempts: row.attempts,
            lastError: row.last_error,
          });
        }
        return records;
      },

      async remove(id) {
        await db.execute("DELETE FROM outbox WHERE id = ?", [id]);
      },

      async markFailed(id, code) {
        await db.execute("UPDATE outbox SET attempts = attempts + 1, last_error = ? WHERE id = ?", [code, id]);
      },
    },

    // Sealed like the user's other values: only their key opens a state.
    ownStates: {
      async load(workspaceId) {
        await moveOwnStatesRecord(workspaceId);
        const entries = await loadEntries("ownStates", workspaceId);
        const states: OwnStateRecord = {};
        for (const [id, state] of entries) if (isOwnState(state)) states[id] = state;
        return Object.keys(states).length === 0 ? null : states;
      },
      save: (workspaceId, changes) => writeEntries("ownStates", workspaceId, changes),
      keepOnly: (workspaceId, states) =>
        writeAll([
          ...entryStatements("ownStates", workspaceId, states),
          {
            query: "DELETE FROM kept_entries WHERE user_id = ? AND workspace_id = ? AND record = ? AND entry_id NOT IN (SELECT value FROM json_each(?))",
            values: [userId, workspaceId, "ownStates", JSON.stringify(Object.keys(states))],
          },
        ]),
    },
    heldBack: {
      load: async (workspaceId) => Object.fromEntries(await loadEntries("heldBack", workspaceId)) as Record<string, WorkspaceItem>,
      save: (workspaceId, changes) => writeEntries("heldBack", workspaceId, changes),
    },
  };

  // The outbox has no user column: another user of this device may have unsent edits for the same
  // workspace, sealed under their own key. Only the rows this user's key opens are theirs to drop.
  async function forgetOwnOutbox(workspaceId: string): Promise<void> {
    const rows = await db.select<{ id: number; op_json: string }>(
      "SELECT id, op_json FROM outbox WHERE workspace_id = ?",
      [workspaceId],
    );
    const own = rows.filter((row) => cipher.decrypt("outbox", row.id, row.op_json) !== undefined).map((row) => row.id);
    if (own.length === 0) return;
    await db.execute("DELETE FROM outbox WHERE id IN (SELECT value FROM json_each(?))", [JSON.stringify(own)]);
  }

  return {
    persistence,

    async forgetWorkspace(workspaceId) {
      await db.execute("DELETE FROM items WHERE workspace_id = ?", [workspaceId]);
      await db.execute("DELETE FROM sync_state WHERE workspace_id = ?", [workspaceId]);
      await forgetOwnOutbox(workspaceId);
      await db.execute("DELETE FROM history WHERE user_id = ? AND workspace_id = ?", [userId, workspaceId]);
      await db.execute("DELETE FROM favourites_cache WHERE user_id = ? AND workspace_id = ?", [userId, workspaceId]);
      await db.execute("DELETE FROM kept_entries WHERE user_id = ? AND workspace_id = ? AND record IN ('drafts', 'heldBack')", [userId, workspaceId]);
      for (const key of workspaceKvKeys(workspaceId)) await kvDelete(key);
    },

    history: {
      async add(entry) {
        await db.execute(`INSERT OR REPLACE INTO history (${HISTORY_COLUMNS}) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`, [
          entry.id,
          userId,
          entry.workspaceId,
          entry.requestItemId,
          entry.method,
          entry.url,
          entry.status,
          entry.durationMs,
          entry.sizeBytes,
          entry.error,
          cipher.encrypt("history", entry.id, { name: entry.name, request: entry.request }),
          entry.response === null ? null : cipher.encrypt("history", entry.id, entry.response),
          entry.responseBodyPreview === null ? null : cipher.encrypt("history", entry.id, entry.responseBodyPreview),
          entry.createdAt,
        ]);
        await db.execute(
          "DELETE FROM history WHERE user_id = ? AND workspace_id = ? AND id NOT IN (SELECT id FROM history WHERE user_id = ? AND workspace_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ?)",
          [userId, entry.workspaceId, userId, entry.workspaceId, HISTORY_LIMIT],
        );
      },

      async list(workspaceId) {
        const rows = await db.select<HistoryRow>(
          `SELECT ${HISTORY_COLUMNS} FROM history WHERE user_id = ? AND workspace_id = ? ORDER BY created_at DESC, rowid DESC`,
          [userId, workspaceId],
        );
        return rows.map(decodeHistoryRow).filter((entry) => entry !== undefined);
      },

      async listings(workspaceId) {
        const rows = await db.select<HistoryListingRow>(
          `SELECT ${HISTORY_LISTING_COLUMNS}, created_at FROM history WHERE user_id = ? AND workspace_id = ? ORDER BY created_at DESC, rowid DESC`,
          [userId, workspaceId],
        );
        return rows.map(decodeHistoryListing).filter((entry) => entry !== undefined);
      },

      async preview(id) {
        const [row] = await db.select<Pick<HistoryRow, "response_body_preview">>("SELECT response_body_preview FROM history WHERE id = ? AND user_id = ?", [id, userId]);
        const preview = row ? decodePreview(id, row.response_body_preview) : null;
        if (preview === undefined) throw new Error("The kept response of this history entry could not be read.");
        return preview;
      },

      async remove(id) {
        await db.execute("DELETE FROM history WHERE id = ? AND user_id = ?", [id, userId]);
      },

      async clear(workspaceId) {
        await db.execute("DELETE FROM history WHERE user_id = ? AND workspace_id = ?", [userId, workspaceId]);
      },
    },

    favourites: {
      async list(workspaceId) {
        const rows = await db.select<{ item_id: string }>(
          "SELECT item_id FROM favourites_cache WHERE user_id = ? AND workspace_id = ? ORDER BY rowid",
          [userId, workspaceId],
        );
        return rows.map((row) => row.item_id);
      },

      replace(workspaceId, itemIds) {
        const ids = JSON.stringify([...new Set(itemIds)]);
        return serializeOnDb(db, async () => {
          // Re-inserted rows take new row ids, so the stored order becomes the order given here.
          await db.execute(
            "INSERT OR REPLACE INTO favourites_cache (user_id, workspace_id, item_id) SELECT ?, ?, value FROM json_each(?) ORDER BY key",
            [userId, workspaceId, ids],
          );
          await db.execute(
            "DELETE FROM favourites_cache WHERE user_id = ? AND workspace_id = ? AND item_id NOT IN (SELECT value FROM json_each(?))",
            [userId, workspaceId, ids],
          );
        });
      },
    },

    acceptedStates: {
      async load(workspaceId) {
        const states: AcceptedStates = {};
        for (let after = "", read = 0; ; ) {
          const page = [userId, workspaceId, after];
          const rows = await db.select<{ item_id: string; version: number; bound: number; unbound: string | null }>(SELECT_ACCEPTED_STATES_PAGE, page);
          // A page of entries at once, and the next read straight after it, held the window for all of them.
          await mapInStretches(rows, (row) => {
            states[row.item_id] = row.unbound === null ? [row.version, row.bound !== 0] : [row.version, row.bound !== 0, JSON.parse(row.unbound)];
          });
          read += rows.length;
          if (rows.length < ITEM_PAGE_ROWS) return read === 0 ? null : states;
          after = rows.at(-1)!.item_id;
        }
      },

      // A record an earlier run kept whole may hold every item ever seen: it goes in bounded statements.
      save: (workspaceId, states) =>
        writeAll(chunkRows(Object.entries(states), 2).map((chunk) => ({ query: SAVE_ACCEPTED_STATES, values: [userId, workspaceId, JSON.stringify(Object.fromEntries(chunk))] }))),
    },

    drafts: {
      load: (workspaceId) => loadEntries("drafts", workspaceId),
      write: (workspaceId, changes) => writeEntries("drafts", workspaceId, changes),
    },

    kv: {
      get: kvGet,
      set: kvSet,
      delete: kvDelete,
    },
  };
}
