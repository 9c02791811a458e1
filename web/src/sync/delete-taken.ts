import type { ItemOp } from "@velorn/shared";

/**
 * What a delete took below its item as its user deleted it: the ids, and the change position the
 * device had pulled to then. Kept with the waiting operation on this device only, so that after a
 * restart the delete takes again exactly what it took, and not what came below the item since.
 */
export interface DeleteTaken {
  ids: string[];
  pulledTo: number;
}

type DeleteOp = Extract<ItemOp, { op: "delete" }>;
type DeleteWithTaken = DeleteOp & { taken?: DeleteTaken };

/** The delete with what it took kept beside it. */
export function withTaken(op: DeleteOp, taken: DeleteTaken | undefined): ItemOp {
  if (taken === undefined) return op;
  const kept: DeleteWithTaken = { ...op, taken };
  return kept;
}

/** What a waiting delete took; undefined for an upsert, or a delete stored before this was kept. */
export function takenBy(op: ItemOp): DeleteTaken | undefined {
  return op.op === "delete" ? (op as DeleteWithTaken).taken : undefined;
}

/** The operation as the server is sent it: without what this device keeps beside it. */
export function forServer(op: ItemOp): ItemOp {
  if (takenBy(op) === undefined) return op;
  const { taken: _kept, ...sent } = op as DeleteWithTaken;
  return sent;
}
