import type { ItemOp } from "@velorn/shared";
import { MAX_OPS_PER_BATCH, type OutboxBatch } from "./sync-types";

// Batches never change once made (a merge or a purge makes new ones), so each one's index is built once.
const indexes = new WeakMap<OutboxBatch, Map<string, ItemOp>>();

export function opsById(batch: OutboxBatch): Map<string, ItemOp> {
  let index = indexes.get(batch);
  if (!index) {
    index = new Map(batch.ops.map((op) => [op.id, op]));
    indexes.set(batch, index);
  }
  return index;
}

/** The id's newest operation in `batches`, or undefined. */
export function lastOpOf(batches: readonly OutboxBatch[], id: string): ItemOp | undefined {
  for (let index = batches.length - 1; index >= 0; index--) {
    const op = opsById(batches[index]!).get(id);
    if (op) return op;
  }
  return undefined;
}

export function newBatch(ops: ItemOp[], createdAt: string, attempts = 0): OutboxBatch {
  return { ops, createdAt, attempts, persistedId: null };
}

/**
 * The operations of a batch being merged into, each replaced in place by the id's new operation or
 * dropped when the new result is nothing; the other new operations follow in the order given. A
 * delete in place of an edit follows too: it takes what lies below the item when the user deletes
 * it, so it has to come after every move made before it (a folder moved out first), both on the
 * server and when the outbox is read back after a restart.
 */
export function mergeOps(existing: readonly ItemOp[], fresh: ReadonlyMap<string, ItemOp | null>): ItemOp[] {
  const merged: ItemOp[] = [];
  const placed = new Set<string>();
  for (const op of existing) {
    if (!fresh.has(op.id)) {
      merged.push(op);
      continue;
    }
    const replacement = fresh.get(op.id);
    if (replacement?.op === "delete" && op.op !== "delete") continue;
    placed.add(op.id);
    if (replacement) merged.push(replacement);
  }
  for (const [id, op] of fresh) if (op && !placed.has(id)) merged.push(op);
  return merged;
}

export function cutIntoBatches(ops: readonly ItemOp[], createdAt: string): OutboxBatch[] {
  const batches: OutboxBatch[] = [];
  for (let start = 0; start < ops.length; start += MAX_OPS_PER_BATCH) {
    batches.push(newBatch(ops.slice(start, start + MAX_OPS_PER_BATCH), createdAt));
  }
  return batches;
}
