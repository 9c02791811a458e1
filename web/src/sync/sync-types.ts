import type { ItemOp, WorkspaceItem } from "@velorn/shared";

export type SyncStatus = "idle" | "loading" | "saving" | "offline" | "error";

/** A batch the server refused as a whole for good: it waits for the user to send it again or drop it. */
export interface RefusedBatch {
  code: string;
  message: string;
  operations: number;
}

/** What the interface reads of a workspace; a new object on every change. */
export interface SyncSnapshot {
  loaded: boolean;
  status: SyncStatus;
  lastErrorCode: string | null;
  /** The failure's own words, for the status bar; null whenever `lastErrorCode` is. */
  lastErrorMessage: string | null;
  refusedBatch: RefusedBatch | null;
  items: ReadonlyMap<string, WorkspaceItem>;
  /** The workspace sequence number reached by pulls. */
  lastSeq: number;
}

export const INITIAL_SNAPSHOT: SyncSnapshot = {
  loaded: false,
  status: "idle",
  lastErrorCode: null,
  lastErrorMessage: null,
  refusedBatch: null,
  items: new Map(),
  lastSeq: 0,
};

/** The server holds a different version of an item than the one edited here. */
export interface ConflictEvent {
  id: string;
  /** The item as it was on this device, if it existed here. */
  local: WorkspaceItem | undefined;
  current: WorkspaceItem;
  /**
   * What the user's side was made from: the item as this device held it before the user's edits.
   * Absent when not known (an older kept conflict); the user's whole version then stands against theirs.
   */
  base?: WorkspaceItem;
}

/** The server refused one item's change; the item went back to its last confirmed state. */
export interface ItemErrorEvent {
  id: string;
  code: string;
  message: string;
  /** The item as edited here before it was reverted, so that the user's work is not lost. */
  local: WorkspaceItem | undefined;
}

export interface OutboxBatch {
  ops: ItemOp[];
  createdAt: string;
  /** Sends begun, each counted before it goes out; a batch with any is never merged into. */
  attempts: number;
  /** Its record in the local store, once stored. */
  persistedId: number | null;
}

export const MAX_OPS_PER_BATCH = 100;
export const PULL_PAGE_SIZE = 500;
export const RETRY_BASE_MS = 2000;
export const RETRY_MAX_MS = 60_000;
export const RETRY_EVENTS = ["online", "focus"] as const;
