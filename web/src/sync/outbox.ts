import type { ItemOp } from "@velorn/shared";
import type { OutboxRecord, SyncPersistence } from "../platform/local-store";
import { cutIntoBatches, mergeOps, newBatch, opsById } from "./outbox-batches";
import type { OutboxBatch } from "./sync-types";
import type { WriteQueue } from "./write-queue";

/**
 * The stored error of a record whose send has begun: from then on the server may hold its operations,
 * so nothing is ever merged into it again, here or after a restart.
 */
export const SEND_BEGUN = "SEND_BEGUN";

/** Builds an item's next operation on top of the batches that stay before it; null when none is needed. */
export type OpBuilder = (id: string, before: readonly OutboxBatch[]) => ItemOp | null;

/**
 * A workspace's operations waiting for the server, in memory and in the local store: batches sent
 * one at a time from the front, new edits merged into the last batch while it has never been sent.
 */
export class Outbox {
  private batches: OutboxBatch[] = [];
  private sending: OutboxBatch | null = null;
  /** A stored write failed: the disk may lack edits or hold ones already done, until all is written again. */
  private storedWrong = false;

  constructor(
    private readonly workspaceId: string,
    private readonly persistence: SyncPersistence,
    private readonly writes: WriteQueue,
    private readonly onWriteFailed: (error: unknown) => void,
  ) {}

  /** Stored records of an earlier run go before anything committed since. */
  restore(records: readonly OutboxRecord[]): OutboxBatch[] {
    const restored = [...records]
      .sort((a, b) => a.id - b.id)
      .map((record): OutboxBatch => ({ ops: record.ops, createdAt: record.createdAt, attempts: record.attempts, persistedId: record.id }));
    this.batches = [...restored, ...this.batches];
    return restored;
  }

  get size(): number {
    return this.batches.length;
  }

  first(): OutboxBatch | undefined {
    return this.batches[0];
  }

  has(id: string): boolean {
    return this.batches.some((batch) => opsById(batch).has(id));
  }

  /** The batch on its way to the server, if any. */
  inFlight(): OutboxBatch | null {
    return this.sending;
  }

  /**
   * Counts the send and marks the stored record (see `SEND_BEGUN`); resolves once that is on disk,
   * and only then may the batch go out.
   */
  beginSend(batch: OutboxBatch): Promise<void> {
    this.sending = batch;
    batch.attempts += 1;
    this.writes.queue(() =>
      this.guarded(async () => {
        if (batch.persistedId !== null) await this.persistence.outbox.markFailed(batch.persistedId, SEND_BEGUN);
      }),
    );
    return this.writes.settled();
  }

  endSend(): void {
    this.sending = null;
  }

  /**
   * The ids' new operations appended. When building one throws, the outbox is left as it was and the
   * error goes to the caller.
   */
  commit(ids: Iterable<string>, build: OpBuilder, createdAt: string): void {
    const last = this.batches[this.batches.length - 1];
    const mergeable = last && last !== this.sending && last.attempts === 0 ? last : null;
    const before = mergeable ? this.batches.slice(0, -1) : this.batches;
    const fresh = new Map<string, ItemOp | null>();
    for (const id of ids) fresh.set(id, build(id, before));
    const batches = cutIntoBatches(mergeOps(mergeable?.ops ?? [], fresh), mergeable?.createdAt ?? createdAt);
    for (const batch of batches) this.store(batch);
    if (mergeable) {
      this.unstore(mergeable);
      this.batches = this.batches.slice(0, -1);
    }
    this.batches = [...this.batches, ...batches];
  }

  /** The batch taken out, in memory and on disk. */
  drop(batch: OutboxBatch): void {
    this.detach(batch);
    this.unstore(batch);
  }

  /** Taken out in memory only; the caller unstores it once what replaces it is written. */
  detach(batch: OutboxBatch): void {
    this.batches = this.batches.filter((each) => each !== batch);
  }

  /** A new batch at the front, sent next. */
  putFirst(batch: OutboxBatch): void {
    this.store(batch);
    this.batches = [batch, ...this.batches];
  }

  /** False from a failed stored write until the rewrite: until then the disk may not hold what is pending. */
  get storedRight(): boolean {
    return !this.storedWrong;
  }

  /** After a failed stored write: every pending batch written anew, then every older record removed. */
  rewriteIfNeeded(): void {
    if (!this.storedWrong) return;
    this.storedWrong = false;
    const pending = [...this.batches];
    for (const batch of pending) this.store(batch);
    this.writes.queue(async () => {
      const kept = new Set(pending.map((batch) => batch.persistedId));
      for (const record of await this.persistence.outbox.peek(this.workspaceId)) {
        if (!kept.has(record.id)) await this.guarded(() => this.persistence.outbox.remove(record.id));
      }
    });
  }

  /** Takes every operation of the id out of the outbox; the batches from the first one holding it are stored anew. */
  purge(id: string): void {
    const first = this.batches.findIndex((batch) => opsById(batch).has(id));
    if (first === -1) return;
    const kept = this.batches.slice(0, first);
    // Each copy is written before its old record goes, so that a crash in between loses nothing.
    for (const batch of this.batches.slice(first)) {
      const ops = batch.ops.filter((op) => op.id !== id);
      if (ops.length > 0) {
        const copy = newBatch(ops, batch.createdAt, batch.attempts);
        this.store(copy);
        kept.push(copy);
      }
      this.unstore(batch);
    }
    this.batches = kept;
  }

  private store(batch: OutboxBatch): void {
    // As the batch is now: a send begun later marks the stored record itself.
    const attempts = batch.attempts;
    this.writes.queue(() =>
      this.guarded(async () => {
        const record = await this.persistence.outbox.add(this.workspaceId, {
          ops: batch.ops,
          createdAt: batch.createdAt,
          attempts,
          lastError: attempts > 0 ? SEND_BEGUN : null,
        });
        // Stored anew by a rewrite, the batch's old record is swept away after this.
        batch.persistedId = record.id;
      }),
    );
  }

  unstore(batch: OutboxBatch): void {
    this.writes.queue(() =>
      this.guarded(async () => {
        if (batch.persistedId !== null) await this.persistence.outbox.remove(batch.persistedId);
      }),
    );
  }

  private async guarded(write: () => Promise<void>): Promise<void> {
    try {
      await write();
    } catch (error) {
      this.storedWrong = true;
      this.onWriteFailed(error);
    }
  }
}
