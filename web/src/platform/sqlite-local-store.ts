import type { ItemType, WorkspaceItemDto } from "@velorn/shared";
import type { HistoryEntry } from "./history-entry";
import type { LocalStore, OutboxRecord, OutboxWrite, OwnStateRecord, SyncPersistence } from "./local-store";
import { mapInStretches } from "./in-stretches";
import { HISTORY_LIMIT, ownStatesKey, workspaceKvKeys } from "./local-store-limits";
import type { RowCipher } from "./row-cipher";
import { serializeOnDb } from "./serialize-on-db";
import type { SqlDatabase } from "./sql-database";
import { insertRows } from "./sql-rows";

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

const HISTORY_COLUMNS =
  "id, user_id, workspace_id, request_item_id, method, url, status, duration_ms, size_bytes, error, request_json, response_meta_json, response_body_preview, created_at";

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

interface HistoryRow {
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
  response_body_preview: string | null;
  created_at: string;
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

const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

/** The stored text of a record of own states (`{"states": {id: [seq, version]}}`); null for anything else. */
function readOwnStates(text: string | null): OwnStateRecord | null {
  if (text === null) return null;
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(record) || !isRecord(record.states)) return null;
  const states = Object.entries(record.states);
  const wellFormed = states.every(([, state]) => Array.isArray(state) && state.length === 2 && state.every(isCount));
  return wellFormed ? (Object.fromEntries(states) as OwnStateRecord) : null;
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

  function decodeHistoryRow(row: HistoryRow): HistoryEntry | undefined {
    const request = cipher.decrypt("history", row.id, row.request_json);
    if (!isRecord(request) || typeof request.name !== "string" || !isRecord(request.request)) return undefined;
    let response: unknown = null;
    if (row.response_meta_json !== null) {
      response = cipher.decrypt("history", row.id, row.response_meta_json);
      if (!isRecord(response)) return undefined;
    }
    let preview: unknown = null;
    if (row.response_body_preview !== null) {
      preview = cipher.decrypt("history", row.id, row.response_body_preview);
      if (typeof preview !== "string") return undefined;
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
      responseBodyPreview: preview as string | null,
      createdAt: row.created_at,
    };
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
      for (let after = 0; ; ) {
        const rows = await db.select<ItemRow & { row_number: number }>(SELECT_ITEM_PAGE, [workspaceId, after]);
        // Each row is opened with the user's key: for a whole page at once, too long to hold the window.
        for (const item of await mapInStretches(rows, decodeItemRow)) if (item) items.push(item);
        if (rows.length < ITEM_PAGE_ROWS) return items;
        after = rows.at(-1)!.row_number;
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
      await insertRows(db, INSERT_ITEMS_HEAD, ITEM_COLUMN_COUNT, rows);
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

    // Kept with the user's other sealed values: it names items, and only their key opens it.
    ownStates: {
      load: async (workspaceId) => readOwnStates(await kvGet(ownStatesKey(workspaceId))),
      save: (workspaceId, states) => kvSet(ownStatesKey(workspaceId), JSON.stringify({ states })),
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
      for (const key of workspaceKvKeys(workspaceId)) await db.execute("DELETE FROM kv WHERE key = ?", [kvKey(key)]);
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

    kv: {
      get: kvGet,
      set: kvSet,

      async delete(key) {
        await db.execute("DELETE FROM kv WHERE key = ?", [kvKey(key)]);
      },
    },
  };
}
