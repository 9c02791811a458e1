import type { ItemOp, WorkspaceItem, WorkspaceItemDto } from "@velorn/shared";
import { thrownMessage } from "@velorn/shared";
import type { AcceptedStates } from "./accepted-states";
import { createStore } from "zustand/vanilla";
import type { HistoryEntry, HistoryListing } from "./history-entry";
import { createMemoryLocalStore } from "./memory-local-store";
import type { PlatformBridge } from "./platform-bridge";

/** One stored batch of the outbox. Ids are unique for the database and never reused. */
export interface OutboxRecord {
  id: number;
  workspaceId: string;
  ops: ItemOp[];
  createdAt: string;
  attempts: number;
  lastError: string | null;
}

export interface NewOutboxBatch {
  ops: ItemOp[];
  createdAt: string;
  /** Carried over when a batch is stored anew, so that one whose send had begun stays marked. */
  attempts?: number;
  lastError?: string | null;
}

/** A batch to write: with an `id`, that record rewritten in place, keeping its place in the id order. */
export interface OutboxWrite extends NewOutboxBatch {
  id?: number;
}

/**
 * Per item id, the sequence number and version of the last state the server made from this device's
 * own operation of the item.
 */
export type OwnStateRecord = Record<string, [seq: number, version: number]>;

/** Entries of a kept record to write: a value in place of the entry's, null for an entry let go. */
export type EntryChanges<Value> = Record<string, Value | null>;

/** What the sync engine keeps of a workspace between runs. */
export interface SyncPersistence {
  loadItems(workspaceId: string): Promise<WorkspaceItemDto[]>;
  saveItems(workspaceId: string, items: WorkspaceItemDto[]): Promise<void>;
  getLastSeq(workspaceId: string): Promise<number>;
  setLastSeq(workspaceId: string, seq: number): Promise<void>;
  outbox: {
    add(workspaceId: string, batch: NewOutboxBatch): Promise<OutboxRecord>;
    /**
     * Writes the batches as one change, which a crash keeps whole or not at all: each with an id in
     * place of that record, each without as a new record after every other, in the order given.
     * Answers the records in that order.
     */
    write(workspaceId: string, batches: OutboxWrite[]): Promise<OutboxRecord[]>;
    /** The workspace's records in id order. */
    peek(workspaceId: string): Promise<OutboxRecord[]>;
    remove(id: number): Promise<void>;
    markFailed(id: number, code: string): Promise<void>;
  };
  ownStates: {
    /** The workspace's stored record; null when there is none or it does not read as one. */
    load(workspaceId: string): Promise<OwnStateRecord | null>;
    /** The entries given written, each on its own: a crash keeps each one old or new. */
    save(workspaceId: string, changes: EntryChanges<OwnStateRecord[string]>): Promise<void>;
    /** The states given written, then every other entry let go; a crash between keeps an entry that was to go. */
    keepOnly(workspaceId: string, states: OwnStateRecord): Promise<void>;
  };
  /**
   * The items whose newer server state this device keeps out of its view, each with what it shows
   * instead, so that a restart shows them as the running device did. Forgotten with the items.
   */
  heldBack: {
    load(workspaceId: string): Promise<Record<string, WorkspaceItem>>;
    save(workspaceId: string, changes: EntryChanges<WorkspaceItem>): Promise<void>;
  };
  /** Only the in-memory persistence has it; the database store forgets through its `LocalStore`. */
  forgetWorkspace?(workspaceId: string): Promise<void>;
}

/** One signed-in user's offline data on this device. */
export interface LocalStore {
  readonly persistence: SyncPersistence;
  /** Removes everything this user keeps for the workspace. */
  forgetWorkspace(workspaceId: string): Promise<void>;
  history: {
    /** Stores the entry and keeps the newest entries of its workspace up to the history limit. */
    add(entry: HistoryEntry): Promise<void>;
    /** Newest first. */
    list(workspaceId: string): Promise<HistoryEntry[]>;
    /**
     * The same without the kept bodies, which hold up to 64 KB each: a thousand of them would stay in
     * the page for as long as the list is shown, and only an opened entry needs its own.
     */
    listings(workspaceId: string): Promise<HistoryListing[]>;
    /** The entry's kept body: null when none was kept or the entry is gone; refused when it does not open as its own. */
    preview(id: string): Promise<string | null>;
    remove(id: string): Promise<void>;
    clear(workspaceId: string): Promise<void>;
  };
  favourites: {
    /** Item ids in stored order. */
    list(workspaceId: string): Promise<string[]>;
    /** Afterwards the cache holds exactly these ids, in this order. */
    replace(workspaceId: string, itemIds: string[]): Promise<void>;
  };
  /** The workspace's accepted item states, an entry per item, so that a change writes only its own entries. */
  acceptedStates: {
    /** Null when none are stored. */
    load(workspaceId: string): Promise<AcceptedStates | null>;
    /** Merged into the stored entries: each keeps the higher version, and a binding once stored. */
    save(workspaceId: string, states: AcceptedStates): Promise<void>;
  };
  /**
   * The user's unsaved documents of a workspace, an entry per document, so that a change writes only
   * its own entries. The values are the callers' JSON values.
   */
  drafts: {
    /** Entries that do not open are left out. */
    load(workspaceId: string): Promise<Map<string, unknown>>;
    /** The entries given written, each on its own: a crash keeps each one old or new. */
    write(workspaceId: string, changes: EntryChanges<unknown>): Promise<void>;
  };
  kv: {
    get(key: string): Promise<string | null>;
    set(key: string, value: string): Promise<void>;
    delete(key: string): Promise<void>;
  };
}

/**
 * Why this session's offline data lives in memory only; null while the database serves. Each
 * fallback sets it anew, so that whoever tells the user (the console, the shell) follows it.
 */
export const localStoreFallbackStore = createStore<{ reason: string | null }>(() => ({ reason: null }));

interface Handle {
  userId: string;
  bridge: PlatformBridge;
  store: Promise<LocalStore>;
}

let handle: Handle | null = null;

/**
 * The signed-in user's store, the one every caller uses. When the database or the user's key cannot
 * be had, the session falls back to a store in memory: the sync engine keeps working from the
 * server, but nothing survives a restart, which the console and the application shell say.
 */
export function openLocalStore(userId: string, bridge: PlatformBridge): Promise<LocalStore> {
  if (handle && handle.userId === userId && handle.bridge === bridge) return handle.store;
  localStoreFallbackStore.setState({ reason: null });
  const store: Promise<LocalStore> = bridge.localStore.open(userId).catch((error: unknown) => {
    const reason = thrownMessage(error);
    // A handle replaced meanwhile (another user signed in) no longer speaks for the session.
    if (handle?.store === store) localStoreFallbackStore.setState({ reason });
    return createMemoryLocalStore();
  });
  handle = { userId, bridge, store };
  return store;
}

/** Drops the handle at sign-out; the next user's open starts afresh. */
export function resetLocalStoreHandle(): void {
  handle = null;
  localStoreFallbackStore.setState({ reason: null });
}

/** The sync persistence of a user, forwarding to their store once it is open. */
export function persistenceFor(userId: string, bridge: PlatformBridge): SyncPersistence {
  const store = openLocalStore(userId, bridge);
  const persistence = async () => (await store).persistence;
  return {
    loadItems: async (workspaceId) => (await persistence()).loadItems(workspaceId),
    saveItems: async (workspaceId, items) => (await persistence()).saveItems(workspaceId, items),
    getLastSeq: async (workspaceId) => (await persistence()).getLastSeq(workspaceId),
    setLastSeq: async (workspaceId, seq) => (await persistence()).setLastSeq(workspaceId, seq),
    outbox: {
      add: async (workspaceId, batch) => (await persistence()).outbox.add(workspaceId, batch),
      write: async (workspaceId, batches) => (await persistence()).outbox.write(workspaceId, batches),
      peek: async (workspaceId) => (await persistence()).outbox.peek(workspaceId),
      remove: async (id) => (await persistence()).outbox.remove(id),
      markFailed: async (id, code) => (await persistence()).outbox.markFailed(id, code),
    },
    ownStates: {
      load: async (workspaceId) => (await persistence()).ownStates.load(workspaceId),
      save: async (workspaceId, changes) => (await persistence()).ownStates.save(workspaceId, changes),
      keepOnly: async (workspaceId, states) => (await persistence()).ownStates.keepOnly(workspaceId, states),
    },
    heldBack: {
      load: async (workspaceId) => (await persistence()).heldBack.load(workspaceId),
      save: async (workspaceId, changes) => (await persistence()).heldBack.save(workspaceId, changes),
    },
  };
}
