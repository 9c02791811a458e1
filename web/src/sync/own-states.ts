import type { WorkspaceItem } from "@velorn/shared";
import type { EntryChanges, OwnStateRecord, SyncPersistence } from "../platform/local-store";
import type { WriteQueue } from "./write-queue";

interface OwnState {
  seq: number;
  version: number;
}

/**
 * The server states this device's own operations made, by which a delete tells its user's own changes
 * below it from another device's (see `raisedSeen`). Stored, so that a restart between an edit taken
 * and a delete sent does not make the user's own edit count as someone else's; what no delete can be
 * judged against any more is let go. Only states the server answered an operation of this device with
 * are ever in it, so a record lost or cut short only makes a delete conflict, never go through.
 */
export class OwnStates {
  private readonly states = new Map<string, OwnState>();
  /** The items whose entry was set or let go since the last write. */
  private readonly changed = new Set<string>();

  constructor(
    private readonly workspaceId: string,
    private readonly persistence: SyncPersistence,
    private readonly writes: WriteQueue,
  ) {}

  /** What an earlier run stored, under anything taken since. */
  restore(stored: OwnStateRecord | null): void {
    for (const [id, [seq, version]] of Object.entries(stored ?? {})) {
      if (!this.states.has(id)) this.states.set(id, { seq, version });
    }
  }

  /** The server answered this device's own operation with the state: its user made that change. */
  accept(state: WorkspaceItem): void {
    this.states.set(state.id, { seq: state.seq, version: state.version });
    this.changed.add(state.id);
  }

  isOwn(state: WorkspaceItem): boolean {
    const own = this.states.get(state.id);
    return own !== undefined && own.seq === state.seq && own.version === state.version;
  }

  newest(): number {
    let newest = 0;
    for (const { seq } of this.states.values()) newest = Math.max(newest, seq);
    return newest;
  }

  /**
   * Lets go of the states that are no longer an item's confirmed one (only confirmed states are
   * judged) and of those at or below `judgedFrom`, the lowest position a delete waiting or made from
   * now on can be judged from: a change at or below it is never looked at again.
   */
  prune(confirmed: ReadonlyMap<string, WorkspaceItem>, judgedFrom: number): void {
    for (const [id, own] of this.states) {
      const state = confirmed.get(id);
      if (own.seq > judgedFrom && state?.seq === own.seq && state.version === own.version) continue;
      this.states.delete(id);
      this.changed.add(id);
    }
  }

  /**
   * The entries that changed since the last call, queued to be stored: a write as large as the change,
   * and one that failed is carried by the next.
   * Called before a sent batch's record goes: a crash before this write sends the batch again, and
   * its answer names the states once more.
   */
  persist(): void {
    if (this.changed.size === 0) return;
    const changes: EntryChanges<OwnStateRecord[string]> = {};
    let goes = 0;
    for (const id of this.changed) {
      const own = this.states.get(id);
      changes[id] = own === undefined ? null : [own.seq, own.version];
      if (own === undefined) goes++;
    }
    this.changed.clear();
    // After a pull lets go of a large batch's states, naming the few that stay is the smaller write.
    const kept = goes > this.states.size ? this.record() : null;
    const { ownStates } = this.persistence;
    this.writes.queue(async () => {
      try {
        await (kept ? ownStates.keepOnly(this.workspaceId, kept) : ownStates.save(this.workspaceId, changes));
      } catch (error) {
        // Carried again by the next write, as they are then.
        for (const id of Object.keys(changes)) this.changed.add(id);
        throw error;
      }
    });
  }

  private record(): OwnStateRecord {
    const states: OwnStateRecord = {};
    for (const [id, { seq, version }] of this.states) states[id] = [seq, version];
    return states;
  }
}
