import type { ItemOp, WorkspaceItemDto } from "@velorn/shared";
import type { HistoryEntry } from "../requests/history-entry";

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
}

/** What the sync engine keeps of a workspace between runs. */
export interface SyncPersistence {
  loadItems(workspaceId: string): Promise<WorkspaceItemDto[]>;
  saveItems(workspaceId: string, items: WorkspaceItemDto[]): Promise<void>;
  getLastSeq(workspaceId: string): Promise<number>;
  setLastSeq(workspaceId: string, seq: number): Promise<void>;
  outbox: {
    add(workspaceId: string, batch: NewOutboxBatch): Promise<OutboxRecord>;
    /** The workspace's records in id order. */
    peek(workspaceId: string): Promise<OutboxRecord[]>;
    remove(id: number): Promise<void>;
    markFailed(id: number, code: string): Promise<void>;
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
    remove(id: string): Promise<void>;
    clear(workspaceId: string): Promise<void>;
  };
  favourites: {
    /** Item ids in stored order. */
    list(workspaceId: string): Promise<string[]>;
    /** Afterwards the cache holds exactly these ids, in this order. */
    replace(workspaceId: string, itemIds: string[]): Promise<void>;
  };
  kv: {
    get(key: string): Promise<string | null>;
    set(key: string, value: string): Promise<void>;
    delete(key: string): Promise<void>;
  };
}

export async function openLocalStore(_userId: string): Promise<LocalStore> {
  throw new Error("The local store is not available in this build");
}
