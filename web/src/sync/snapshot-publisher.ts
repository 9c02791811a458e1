import { HandlerSet } from "./handler-set";
import type { ItemMap } from "./item-map";
import { INITIAL_SNAPSHOT, type SyncSnapshot } from "./sync-types";

export type SyncState = Omit<SyncSnapshot, "items">;
export type SnapshotChange = Partial<SyncState>;

/**
 * What the interface reads of a workspace, the sync state and the items, told to the listeners once
 * per turn however many changes the turn made.
 */
export class SnapshotPublisher {
  private current: SyncState = { ...INITIAL_SNAPSHOT };
  private snapshot: SyncSnapshot = INITIAL_SNAPSHOT;
  private stale = false;
  private notifyQueued = false;
  private closed = false;
  private readonly listeners = new HandlerSet<void>();

  constructor(private readonly items: ItemMap) {}

  get state(): SyncState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    return this.listeners.add(listener);
  }

  /**
   * Built when read after a change, so that a run of edits in one turn (an import of thousands of
   * items) copies the item map once rather than once per item.
   */
  read(): SyncSnapshot {
    if (this.stale) {
      this.snapshot = { ...this.current, items: this.items.copy() };
      this.stale = false;
    }
    return this.snapshot;
  }

  /** The state changed (an empty change: the items did); listeners hear of it in a microtask. */
  emit(changes: SnapshotChange): void {
    if (this.closed) return;
    this.current = { ...this.current, ...changes };
    this.stale = true;
    if (this.notifyQueued) return;
    this.notifyQueued = true;
    queueMicrotask(() => {
      this.notifyQueued = false;
      if (this.closed) return;
      this.listeners.call();
    });
  }

  close(): void {
    this.closed = true;
    this.listeners.clear();
  }
}
