import type { ItemOp } from "@velorn/shared";
import type { OutboxRecord, SyncPersistence } from "../platform/local-store";
import { cutIntoBatches, lastOpOf, mergeOps, newBatch, opsById } from "./outbox-batches";
import type { OutboxBatch } from "./sync-types";
import type { WriteQueue } from "./write-queue";

/**
 * The stored error of a record whose send has begun: from then on the server may hold its operations,
 * so nothing is ever merged into it again, here or after a restart.
 */
export const SEND_BEGUN = "SEND_BEGUN";

/** The time of a record cleared on its way out; nothing reads it. */
const EMPTIED_AT = new Date(0).toISOString();

/**
 * Builds an item's next operation on top of the batches that stay before it, in place of its
 * operation in the batch merged into (if any); null when none is needed.
 */
export type OpBuilder = (id: string, before: readonly OutboxBatch[], replacing: ItemOp | undefined) => ItemOp | null;

/** The operation on `baseVersion` instead of its own base; null when no operation is needed there. */
export type Rebase = (op: ItemOp, baseVersion: number) => ItemOp | null;

interface BatchWrite {
  batch: OutboxBatch;
  /** The batch whose record it takes, in place; null for a new record. */
  replaces: OutboxBatch | null;
}

interface PlannedWrite {
  batch: OutboxBatch;
  attempts: number;
  /** The record rewritten in place; undefined for a new one. */
  id: number | undefined;
}

interface PlannedChange {
  writes: PlannedWrite[];
  /** Records cleared in the same write and removed after it. */
  emptied: number[];
}

/**
 * A workspace's operations waiting for the server, in memory and in the local store: batches sent
 * one at a time from the front, new edits merged into the last batch while it has never been sent.
 * Every change of the stored outbox is one write, which a crash keeps whole or not at all, and a
 * batch that replaces another takes its record in place, so that the stored order stays the order
 * of the edits.
 */
export class Outbox {
  private batches: OutboxBatch[] = [];
  private sending: OutboxBatch | null = null;
  /**
   * The ids of a sent batch whose results are being taken in, each until its own result is: their
   * edits still wait, so that what another result undoes around them (a folder's move or delete
   * undone with its subtree) leaves them as edited here for their own result to judge.
   */
  private settling = new Map<string, ItemOp>();
  /** A stored write failed: the disk may lack edits or hold ones already done, until all is written again. */
  private storedWrong = false;

  constructor(
    private readonly workspaceId: string,
    private readonly persistence: SyncPersistence,
    private readonly writes: WriteQueue,
    private readonly onWriteFailed: (error: unknown) => void,
  ) {}

  /**
   * Stored records of an earlier run go before anything committed since. An empty record is what a
   * crash left of a change that emptied it; it is removed.
   */
  restore(records: readonly OutboxRecord[]): OutboxBatch[] {
    const sorted = [...records].sort((a, b) => a.id - b.id);
    const empty = sorted.filter((record) => record.ops.length === 0).map((record) => record.id);
    if (empty.length > 0) this.queueChange(async () => ({ writes: [], emptied: empty }));
    const restored = sorted
      .filter((record) => record.ops.length > 0)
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
    return this.settling.has(id) || this.batches.some((batch) => opsById(batch).has(id));
  }

  /** The item's last operation that waits, if any. */
  lastOp(id: string): ItemOp | undefined {
    return lastOpOf(this.batches, id);
  }

  /** Whether the item's last operation that waits, or waits for its result, is its delete. */
  deleteWaits(id: string): boolean {
    return (this.lastOp(id) ?? this.settling.get(id))?.op === "delete";
  }

  /** Every operation that waits, in order. */
  waitingOps(): ItemOp[] {
    return this.batches.flatMap((batch) => batch.ops);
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
   * The ids' new operations appended; the merged batch's record takes the first batch of the result
   * in its place. When building one throws, the outbox is left as it was and the error goes to the
   * caller.
   */
  commit(ids: Iterable<string>, build: OpBuilder, createdAt: string): void {
    const last = this.batches[this.batches.length - 1];
    const mergeable = last && last !== this.sending && last.attempts === 0 ? last : null;
    const before = mergeable ? this.batches.slice(0, -1) : this.batches;
    const replaced = mergeable ? opsById(mergeable) : undefined;
    const fresh = new Map<string, ItemOp | null>();
    for (const id of ids) fresh.set(id, build(id, before, replaced?.get(id)));
    const batches = cutIntoBatches(mergeOps(mergeable?.ops ?? [], fresh), mergeable?.createdAt ?? createdAt);
    const emptied = mergeable && batches.length === 0 ? [mergeable] : [];
    this.storeChange(batches.map((batch, index) => ({ batch, replaces: index === 0 ? mergeable : null })), emptied);
    if (mergeable) this.batches = this.batches.slice(0, -1);
    this.batches = [...this.batches, ...batches];
  }

  /**
   * The batch with `ops` in its place, in memory and on disk (its record rewritten in place); the batch
   * itself when they are its own.
   */
  revise(batch: OutboxBatch, ops: ItemOp[]): OutboxBatch {
    if (ops.every((op, index) => op === batch.ops[index])) return batch;
    const revised = newBatch(ops, batch.createdAt, batch.attempts);
    this.batches = this.batches.map((each) => (each === batch ? revised : each));
    this.storeChange([{ batch: revised, replaces: batch }], []);
    return revised;
  }

  /**
   * The batch taken out unsent, in memory and on disk in one write. A later operation of one of its
   * items was built on the version that batch would have made, which the server never got: it is
   * rebuilt by `rebase` on the version before (null when it is not needed any more), and so on down
   * the item's later operations.
   */
  drop(batch: OutboxBatch, rebase: Rebase): void {
    this.rebaseLater(new Map(batch.ops.map((op) => [op.id, op.baseVersion])), rebase, batch);
  }

  /**
   * An operation of a sent batch that the server refused: the item's later operations were built on
   * the version it would have made, and are rebuilt as for `drop`.
   */
  withdraw(refused: ItemOp, rebase: Rebase): void {
    this.rebaseLater(new Map([[refused.id, refused.baseVersion]]), rebase, null);
  }

  /** Each later operation of an item in `bases` rebuilt on the base there, which goes one up after it; `dropped` goes. */
  private rebaseLater(bases: Map<string, number>, rebase: Rebase, dropped: OutboxBatch | null): void {
    this.rewriteEach((later) => {
      if (later === dropped) return [];
      if (!later.ops.some((op) => bases.has(op.id))) return null;
      return later.ops.flatMap((op) => {
        const base = bases.get(op.id);
        if (base === undefined) return [op];
        bases.set(op.id, base + 1);
        const rebuilt = rebase(op, base);
        return rebuilt ? [rebuilt] : [];
      });
    });
  }

  /**
   * A sent batch taken out in memory only while its results are taken in, each of its items still
   * waiting until `answered` says its result is in; `settleSent` then stores what is left of it.
   */
  takeIn(batch: OutboxBatch): void {
    this.batches = this.batches.filter((each) => each !== batch);
    this.settling = new Map(batch.ops.map((op) => [op.id, op]));
  }

  /** The item's result in the batch being taken in is being taken in now. */
  answered(id: string): void {
    this.settling.delete(id);
  }

  /**
   * After the results of a sent batch were taken in: the operations left unanswered go first, to be
   * sent next, in the place of its record; with none left the record goes. Queued after what the
   * results changed, so that a crash before it sends the batch again and meets the same results.
   */
  settleSent(sent: OutboxBatch, unanswered: ItemOp[]): void {
    this.settling.clear();
    if (unanswered.length === 0) {
      this.storeChange([], [sent]);
      return;
    }
    const rest = newBatch(unanswered, sent.createdAt, sent.attempts);
    this.storeChange([{ batch: rest, replaces: sent }], []);
    this.batches = [rest, ...this.batches];
  }

  /** False from a failed stored write until the rewrite: until then the disk may not hold what is pending. */
  get storedRight(): boolean {
    return !this.storedWrong;
  }

  /**
   * After a failed stored write: every pending batch written anew, in order, in the one write that
   * also empties every record stored before.
   */
  rewriteIfNeeded(): void {
    if (!this.storedWrong) return;
    this.storedWrong = false;
    const writes = this.batches.map((batch) => ({ batch, attempts: batch.attempts, id: undefined }));
    this.queueChange(async () => ({
      writes,
      emptied: (await this.persistence.outbox.peek(this.workspaceId)).map((record) => record.id),
    }));
  }

  /** Takes every operation of the id out of the outbox: the batches holding it are rewritten in their places, one left empty goes. */
  purge(id: string): void {
    this.rewriteEach((batch) => (opsById(batch).has(id) ? batch.ops.filter((op) => op.id !== id) : null));
  }

  /**
   * Each batch given new operations by `revise` (null: left as it is) rewritten in its place, one
   * left empty cleared, in one stored change; nothing changes when `revise` throws.
   */
  private rewriteEach(revise: (batch: OutboxBatch) => ItemOp[] | null): void {
    const rewrites: BatchWrite[] = [];
    const emptied: OutboxBatch[] = [];
    const kept: OutboxBatch[] = [];
    for (const batch of this.batches) {
      const ops = revise(batch);
      if (ops === null) kept.push(batch);
      else if (ops.length === 0) emptied.push(batch);
      else {
        const copy = newBatch(ops, batch.createdAt, batch.attempts);
        rewrites.push({ batch: copy, replaces: batch });
        kept.push(copy);
      }
    }
    if (rewrites.length > 0 || emptied.length > 0) this.storeChange(rewrites, emptied);
    this.batches = kept;
  }

  /**
   * Queues one stored change: each batch in place of the record of the batch it replaces (a new
   * record after every other when that has none), each emptied batch's record cleared. The records'
   * ids are read when the write runs, since a write queued earlier may still be choosing them.
   */
  private storeChange(writes: readonly BatchWrite[], emptied: readonly OutboxBatch[]): void {
    // As the batches are now: a send begun later marks the stored record itself.
    const planned = writes.map(({ batch, replaces }) => ({ batch, attempts: batch.attempts, replaces }));
    this.queueChange(async () => ({
      writes: planned.map(({ batch, attempts, replaces }) => ({ batch, attempts, id: replaces?.persistedId ?? undefined })),
      emptied: emptied.map((batch) => batch.persistedId).filter((id) => id !== null),
    }));
  }

  /**
   * The planned batches and cleared records written at once; the cleared ones are removed after it
   * (a crash in between leaves them empty, and `restore` removes them).
   */
  private queueChange(plan: () => Promise<PlannedChange>): void {
    this.writes.queue(() =>
      this.guarded(async () => {
        const { writes, emptied } = await plan();
        // One record removed alone is one write already.
        if (writes.length > 0 || emptied.length > 1) {
          const records = await this.persistence.outbox.write(this.workspaceId, [
            ...writes.map(({ batch, attempts, id }) => ({
              ...(id === undefined ? {} : { id }),
              ops: batch.ops,
              createdAt: batch.createdAt,
              attempts,
              lastError: attempts > 0 ? SEND_BEGUN : null,
            })),
            ...emptied.map((id) => ({ id, ops: [], createdAt: EMPTIED_AT })),
          ]);
          writes.forEach(({ batch }, index) => (batch.persistedId = records[index]!.id));
        }
        for (const id of emptied) await this.persistence.outbox.remove(id);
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
