import type { WorkspaceItem, WorkspaceItemDto } from "@velorn/shared";
import type { HistoryEntry } from "./history-entry";
import { keptAcceptedState, type AcceptedStates } from "./accepted-states";
import type { EntryChanges, LocalStore, OutboxRecord, OutboxWrite, OwnStateRecord, SyncPersistence } from "./local-store";
import { HISTORY_LIMIT, workspaceKvKeys } from "./local-store-limits";

export type MemoryPersistence = SyncPersistence & { forgetWorkspace(workspaceId: string): Promise<void> };

// Callers keep and change what they passed in or got back; the maps must not change with them.
const copy = <T>(value: T): T => structuredClone(value);

/** The changes written into a workspace's entries: a value in place, null let go. */
function writeChanges<Value>(entries: Map<string, Value>, changes: EntryChanges<Value>): void {
  for (const [id, value] of Object.entries(changes)) {
    if (value === null) entries.delete(id);
    else entries.set(id, copy(value));
  }
}

/** The workspace's entries, made on first use. */
function entriesOf<Value>(byWorkspace: Map<string, Map<string, Value>>, workspaceId: string): Map<string, Value> {
  const entries = byWorkspace.get(workspaceId) ?? new Map<string, Value>();
  byWorkspace.set(workspaceId, entries);
  return entries;
}

/** The sync persistence kept in maps for as long as its holder lives; nothing reaches the disk. */
export function createMemoryPersistence(): MemoryPersistence {
  const items = new Map<string, Map<string, WorkspaceItemDto>>();
  const lastSeqs = new Map<string, number>();
  const outbox = new Map<number, OutboxRecord>();
  const ownStates = new Map<string, Map<string, OwnStateRecord[string]>>();
  const heldBack = new Map<string, Map<string, WorkspaceItem>>();
  let nextOutboxId = 1;

  function writeOutbox(workspaceId: string, batches: readonly OutboxWrite[]): OutboxRecord[] {
    const records = batches.map(
      (batch): OutboxRecord => ({
        id: batch.id ?? nextOutboxId++,
        workspaceId,
        ops: copy(batch.ops),
        createdAt: batch.createdAt,
        attempts: batch.attempts ?? 0,
        lastError: batch.lastError ?? null,
      }),
    );
    for (const record of records) outbox.set(record.id, record);
    return records.map(copy);
  }

  return {
    async loadItems(workspaceId) {
      return [...(items.get(workspaceId)?.values() ?? [])].map(copy);
    },
    async saveItems(workspaceId, saved) {
      const stored = items.get(workspaceId) ?? new Map<string, WorkspaceItemDto>();
      for (const item of saved) stored.set(item.id, { ...copy(item), workspaceId });
      items.set(workspaceId, stored);
    },
    async getLastSeq(workspaceId) {
      return lastSeqs.get(workspaceId) ?? 0;
    },
    async setLastSeq(workspaceId, seq) {
      lastSeqs.set(workspaceId, seq);
    },
    outbox: {
      async add(workspaceId, batch) {
        return writeOutbox(workspaceId, [batch])[0]!;
      },
      async write(workspaceId, batches) {
        return writeOutbox(workspaceId, batches);
      },
      async peek(workspaceId) {
        return [...outbox.values()]
          .filter((record) => record.workspaceId === workspaceId)
          .sort((a, b) => a.id - b.id)
          .map(copy);
      },
      async remove(id) {
        outbox.delete(id);
      },
      async markFailed(id, code) {
        const record = outbox.get(id);
        if (record) outbox.set(id, { ...record, attempts: record.attempts + 1, lastError: code });
      },
    },
    ownStates: {
      async load(workspaceId) {
        const states = ownStates.get(workspaceId);
        return states === undefined || states.size === 0 ? null : copy(Object.fromEntries(states));
      },
      async save(workspaceId, changes) {
        writeChanges(entriesOf(ownStates, workspaceId), changes);
      },
      async keepOnly(workspaceId, states) {
        ownStates.set(workspaceId, new Map(Object.entries(copy(states))));
      },
    },
    heldBack: {
      async load(workspaceId) {
        return copy(Object.fromEntries(heldBack.get(workspaceId) ?? []));
      },
      async save(workspaceId, changes) {
        writeChanges(entriesOf(heldBack, workspaceId), changes);
      },
    },
    async forgetWorkspace(workspaceId) {
      items.delete(workspaceId);
      heldBack.delete(workspaceId);
      lastSeqs.delete(workspaceId);
      for (const record of [...outbox.values()]) if (record.workspaceId === workspaceId) outbox.delete(record.id);
    },
  };
}

/** Newest first: the later creation time, and of equal times the later write. */
function newestFirst(entries: HistoryEntry[]): HistoryEntry[] {
  return entries
    .map((entry, order) => ({ entry, order }))
    .sort((a, b) => (a.entry.createdAt === b.entry.createdAt ? b.order - a.order : a.entry.createdAt < b.entry.createdAt ? 1 : -1))
    .map(({ entry }) => entry);
}

/** The whole local store in memory, standing in when the database cannot be opened. */
export function createMemoryLocalStore(): LocalStore {
  const persistence = createMemoryPersistence();
  // Per workspace, in the order written.
  const history = new Map<string, HistoryEntry[]>();
  const favourites = new Map<string, string[]>();
  const kv = new Map<string, string>();
  const acceptedStates = new Map<string, AcceptedStates>();
  const drafts = new Map<string, Map<string, unknown>>();

  const dropHistoryEntry = (id: string) => {
    for (const [workspaceId, entries] of history) history.set(workspaceId, entries.filter((entry) => entry.id !== id));
  };

  return {
    persistence,
    async forgetWorkspace(workspaceId) {
      await persistence.forgetWorkspace(workspaceId);
      history.delete(workspaceId);
      favourites.delete(workspaceId);
      drafts.delete(workspaceId);
      for (const key of workspaceKvKeys(workspaceId)) kv.delete(key);
    },
    history: {
      async add(entry) {
        dropHistoryEntry(entry.id);
        const entries = [...(history.get(entry.workspaceId) ?? []), copy(entry)];
        const newest = new Set(newestFirst(entries).slice(0, HISTORY_LIMIT));
        history.set(entry.workspaceId, entries.filter((kept) => newest.has(kept)));
      },
      async list(workspaceId) {
        return newestFirst(history.get(workspaceId) ?? []).map(copy);
      },
      async listings(workspaceId) {
        return newestFirst(history.get(workspaceId) ?? []).map(({ responseBodyPreview: _kept, ...listing }) => copy(listing));
      },
      async preview(id) {
        for (const entries of history.values()) {
          const found = entries.find((entry) => entry.id === id);
          if (found) return found.responseBodyPreview;
        }
        return null;
      },
      async remove(id) {
        dropHistoryEntry(id);
      },
      async clear(workspaceId) {
        history.delete(workspaceId);
      },
    },
    favourites: {
      async list(workspaceId) {
        return [...(favourites.get(workspaceId) ?? [])];
      },
      async replace(workspaceId, itemIds) {
        favourites.set(workspaceId, [...itemIds]);
      },
    },
    acceptedStates: {
      async load(workspaceId) {
        const states = acceptedStates.get(workspaceId);
        return states === undefined ? null : copy(states);
      },
      async save(workspaceId, states) {
        const stored = acceptedStates.get(workspaceId) ?? {};
        for (const [id, state] of Object.entries(states)) stored[id] = keptAcceptedState(stored[id], [...state]);
        acceptedStates.set(workspaceId, stored);
      },
    },
    drafts: {
      async load(workspaceId) {
        return copy(drafts.get(workspaceId) ?? new Map<string, unknown>());
      },
      async write(workspaceId, changes) {
        writeChanges(entriesOf(drafts, workspaceId), changes);
      },
    },
    kv: {
      async get(key) {
        return kv.get(key) ?? null;
      },
      async set(key, value) {
        kv.set(key, value);
      },
      async delete(key) {
        kv.delete(key);
      },
    },
  };
}
