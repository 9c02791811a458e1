import { HandlerSet } from "./handler-set";
import type { ItemMap } from "./item-map";
import type { NoticePacing } from "./notice-pacing";
import { INITIAL_SNAPSHOT, type SyncSnapshot } from "./sync-types";

export type SyncState = Omit<SyncSnapshot, "items">;
export type SnapshotChange = Partial<SyncState>;

/**
 * What the interface reads of a workspace, the sync state and the items, told to the listeners once
 * per turn however many changes the turn made, or paced while telling them is heavy when given a
 * `NoticePacing`. Whoever reads the snapshot meanwhile reads it as it is now.
 */
export class SnapshotPublisher {
  private current: SyncState = { ...INITIAL_SNAPSHOT };
  private snapshot: SyncSnapshot = INITIAL_SNAPSHOT;
  /** The item map's revision the snapshot's items were copied at; none copied yet. */
  private copiedAt: number | null = null;
  private stale = false;
  private notifyQueued = false;
  private closed = false;
  private readonly listeners = new HandlerSet<void>();

  constructor(
    private readonly items: ItemMap,
    private readonly pacing: NoticePacing | null = null,
  ) {}

  get state(): SyncState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    return this.listeners.add(listener);
  }

  /**
   * Built when read after a change, so that a run of edits in one turn (an import of thousands of
   * items) copies the item map once rather than once per item. A change of the sync state alone (a
   * batch going out, its answer) keeps the items the snapshot had: every view that works from them,
   * the tree above all, would otherwise do its whole workspace's worth of work again for nothing.
   */
  read(): SyncSnapshot {
    if (this.stale) {
      const unchanged = this.copiedAt === this.items.revision;
      this.snapshot = { ...this.current, items: unchanged ? this.snapshot.items : this.items.copy() };
      this.copiedAt = this.items.revision;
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
    const notify = () => {
      this.notifyQueued = false;
      if (this.closed) return;
      this.listeners.call();
    };
    if (this.pacing) this.pacing.schedule(notify);
    else queueMicrotask(notify);
  }

  close(): void {
    this.closed = true;
    this.listeners.clear();
  }
}
