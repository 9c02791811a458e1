import { ENVELOPE_DATA_MAX, MOVE_ERROR_MESSAGES, parentCheckOver, type ItemOp, type ItemOpResult } from "@velorn/shared";
import type { ServerContext } from "../context";
import { isoTime } from "../util/clock";
import type { Membership } from "../workspaces/membership";
import { endState, type ItemPlace, type PlaceChange } from "./end-state";
import { findItem, toItemDto, type ItemRow } from "./item-rows";

/** What the batch reads of an item: where it stands, never its payload. */
type TreeRow = Pick<ItemRow, "id" | "type" | "parent_id" | "collection_id" | "sort_key" | "deleted" | "seq">;

/**
 * The part of the workspace's tree a batch can see or change: the items it names with everything below
 * them, and those and the parents it names with everything above them. The checks walk up from a parent
 * and down from an item, and a move or delete reaches only what lies below it, so the rest of the tree
 * answers nothing here; reading it all made an import's batches cost the square of its size. The unary
 * plus keeps the planner from walking the whole workspace through its sequence index instead.
 */
const SELECT_REACHED = `
  WITH RECURSIVE
    named(id) AS (SELECT value FROM json_each(@named)),
    parents(id) AS (SELECT value FROM json_each(@parents)),
    below(id) AS (
      SELECT items.id FROM named JOIN items ON items.id = named.id WHERE +items.workspace_id = @workspace
      UNION
      SELECT items.id FROM below JOIN items ON items.parent_id = below.id WHERE +items.workspace_id = @workspace
    ),
    above(id, parent_id) AS (
      SELECT items.id, items.parent_id FROM (SELECT id FROM named UNION SELECT id FROM parents) AS start
        JOIN items ON items.id = start.id WHERE +items.workspace_id = @workspace
      UNION
      SELECT items.id, items.parent_id FROM above JOIN items ON items.id = above.parent_id WHERE +items.workspace_id = @workspace
    )
  SELECT id, type, parent_id, collection_id, sort_key, deleted, seq FROM items
  WHERE id IN (SELECT id FROM below UNION SELECT id FROM above)
  ORDER BY seq`;

type Outcome = { kind: "accept" } | { kind: "unchanged" } | { kind: "result"; result: ItemOpResult };

const opError = (id: string, code: string, message: string): Outcome => ({ kind: "result", result: { status: "error", id, code, message } });

/**
 * Applies one batch atomically and answers one result per operation, in order. Each operation is first judged
 * on its own (rights, size, version); the survivors are then checked together against the tree they would
 * leave behind, so an operation may name a parent that a later one creates, and one whose parent ends up
 * gone is refused. Every accepted operation raises its item's version by one and takes the next sequence
 * number; items whose collection or deletion follows from a moved or deleted ancestor get one too.
 */
export function applyBatch(ctx: ServerContext, membership: Membership, ops: readonly ItemOp[], userId: string) {
  return ctx.db.transaction(() => {
    const workspaceId = membership.workspace.id;
    const rows = readReached(ctx, workspaceId, ops);
    const storedRows = new Map(rows.map((row) => [row.id, row]));
    const stored = new Map<string, ItemPlace>(rows.map((row) => [row.id, placeOf(row)]));
    const canEdit = membership.member.role !== "viewer" && membership.member.status === "active";

    const outcomes: Outcome[] = ops.map((op) => judge(ctx, op, storedRows.has(op.id) ? findItem(ctx.db, op.id) : undefined, canEdit));
    refuseUnseenLosses(ctx, ops, outcomes, stored, storedRows);
    const places = settleParents(ops, outcomes, stored);

    let seq = membership.workspace.item_seq;
    const now = isoTime(ctx.clock());
    const touched = new Set<string>();
    ops.forEach((op, index) => {
      if (outcomes[index]!.kind !== "accept") return;
      seq += 1;
      touched.add(op.id);
      writeOperation(ctx, workspaceId, op, places.get(op.id)!, seq, now, userId);
    });
    for (const row of rows) {
      const place = places.get(row.id)!;
      if (touched.has(row.id)) continue;
      if (place.collectionId === row.collection_id && place.deleted === (row.deleted === 1)) continue;
      seq += 1;
      // An item that goes with its deleted ancestor was deleted by that member, then, not last saved.
      const deletedNow = place.deleted && row.deleted === 0;
      const stamp = deletedNow ? 1 : 0;
      ctx.db
        .prepare(
          `UPDATE items SET collection_id = ?, deleted = ?, seq = ?,
             updated_at = CASE WHEN ? THEN ? ELSE updated_at END, updated_by = CASE WHEN ? THEN ? ELSE updated_by END
           WHERE id = ?`,
        )
        .run(place.collectionId, place.deleted ? 1 : 0, seq, stamp, now, stamp, userId, row.id);
    }
    ctx.db.prepare("UPDATE workspaces SET item_seq = ? WHERE id = ?").run(seq, workspaceId);

    const results = ops.map((op, index): ItemOpResult => {
      const outcome = outcomes[index]!;
      if (outcome.kind === "result") return outcome.result;
      return { status: "ok", id: op.id, item: toItemDto(findItem(ctx.db, op.id)!) };
    });
    return { results, workspaceSeq: seq };
  })();
}

function readReached(ctx: ServerContext, workspaceId: string, ops: readonly ItemOp[]): TreeRow[] {
  const named = JSON.stringify(ops.map((op) => op.id));
  const parents = JSON.stringify(ops.flatMap((op) => (op.op === "upsert" && op.parentId !== null ? [op.parentId] : [])));
  return ctx.db.prepare(SELECT_REACHED).all({ workspace: workspaceId, named, parents }) as TreeRow[];
}

function placeOf(row: TreeRow): ItemPlace {
  return {
    id: row.id,
    type: row.type,
    parentId: row.parent_id,
    sortKey: row.sort_key,
    deleted: row.deleted === 1,
    collectionId: row.collection_id,
  };
}

function judge(ctx: ServerContext, op: ItemOp, existing: ItemRow | undefined, canEdit: boolean): Outcome {
  if (!canEdit) return opError(op.id, "FORBIDDEN", "You can't change items in this workspace.");
  if (!existing && findItem(ctx.db, op.id)) return opError(op.id, "INVALID_ID", "This id already belongs to another item.");
  const conflictWith = (row: ItemRow): Outcome => ({ kind: "result", result: { status: "conflict", id: op.id, current: toItemDto(row) } });
  if (op.op === "delete") {
    if (!existing) return opError(op.id, "NOT_FOUND", "This item doesn't exist.");
    if (existing.deleted === 1) return { kind: "unchanged" };
    return op.baseVersion === existing.version ? { kind: "accept" } : conflictWith(existing);
  }
  if (op.payload.data.length > ENVELOPE_DATA_MAX) return opError(op.id, "PAYLOAD_TOO_LARGE", "This item is too large to sync.");
  if (!existing) {
    return op.baseVersion === 0 ? { kind: "accept" } : opError(op.id, "NOT_FOUND", "This item doesn't exist any more.");
  }
  if (existing.deleted === 1 || op.baseVersion !== existing.version) return conflictWith(existing);
  if (existing.type !== op.type) return opError(op.id, "VALIDATION_ERROR", "An item's type can't change.");
  return { kind: "accept" };
}

/**
 * Turns into conflicts the accepted deletes that would take away something their device never saw:
 * a live item below the deleted one (in the tree the batch leaves) that changed after the position
 * the delete says its device had pulled to, and that no operation of this batch names (an operation
 * on it was built on the version it names, so that version was seen). The deleted item itself is
 * judged by its version alone. Which items lie below a delete does not depend on other deletes, so
 * one pass settles them all.
 */
function refuseUnseenLosses(
  ctx: ServerContext,
  ops: readonly ItemOp[],
  outcomes: Outcome[],
  stored: ReadonlyMap<string, ItemPlace>,
  storedRows: ReadonlyMap<string, TreeRow>,
): void {
  const guarded = ops.some((op, index) => op.op === "delete" && op.seenSeq !== undefined && outcomes[index]!.kind === "accept");
  if (!guarded) return;
  const accepted = ops.filter((_, index) => outcomes[index]!.kind === "accept");
  const named = new Set(accepted.map((op) => op.id));
  const children = new Map<string | null, string[]>();
  for (const place of endState(stored, accepted).values()) {
    const siblings = children.get(place.parentId) ?? [];
    siblings.push(place.id);
    children.set(place.parentId, siblings);
  }
  const changedUnseen = (id: string, seenSeq: number): boolean => {
    const seen = new Set([id]);
    const pending = [...(children.get(id) ?? [])];
    for (let below = pending.pop(); below !== undefined; below = pending.pop()) {
      if (seen.has(below)) continue;
      seen.add(below);
      const row = storedRows.get(below);
      if (row && row.deleted === 0 && row.seq > seenSeq && !named.has(below)) return true;
      pending.push(...(children.get(below) ?? []));
    }
    return false;
  };
  ops.forEach((op, index) => {
    if (op.op !== "delete" || op.seenSeq === undefined || outcomes[index]!.kind !== "accept") return;
    if (changedUnseen(op.id, op.seenSeq)) {
      outcomes[index] = { kind: "result", result: { status: "conflict", id: op.id, current: toItemDto(findItem(ctx.db, op.id)!) } };
    }
  });
}

/**
 * Refuses accepted upserts whose parent is not allowed in the end state, until none is left; refusing one
 * can strand others (a child created under it), hence the repetition.
 */
function settleParents(ops: readonly ItemOp[], outcomes: Outcome[], stored: ReadonlyMap<string, ItemPlace>): Map<string, ItemPlace> {
  for (;;) {
    const changes: PlaceChange[] = [];
    ops.forEach((op, index) => {
      if (outcomes[index]!.kind === "accept") changes.push(op);
    });
    const places = endState(stored, changes);
    const allowed = parentCheckOver([...places.values()]);
    let refusedAny = false;
    ops.forEach((op, index) => {
      if (op.op !== "upsert" || outcomes[index]!.kind !== "accept") return;
      const refusal = allowed({ id: op.id, type: op.type }, op.parentId);
      if (refusal === null) return;
      outcomes[index] = opError(op.id, refusal.toUpperCase(), MOVE_ERROR_MESSAGES[refusal]);
      refusedAny = true;
    });
    if (!refusedAny) return places;
  }
}

function writeOperation(ctx: ServerContext, workspaceId: string, op: ItemOp, place: ItemPlace, seq: number, now: string, userId: string): void {
  if (op.op === "delete") {
    ctx.db
      .prepare("UPDATE items SET deleted = 1, version = version + 1, seq = ?, updated_at = ?, updated_by = ? WHERE id = ?")
      .run(seq, now, userId, op.id);
    return;
  }
  ctx.db
    .prepare(
      `INSERT INTO items (id, workspace_id, type, parent_id, collection_id, sort_key, payload_json, version, seq, deleted, updated_at, updated_by)
       VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, 0, ?, ?)
       ON CONFLICT (id) DO UPDATE SET parent_id = excluded.parent_id, collection_id = excluded.collection_id,
         sort_key = excluded.sort_key, payload_json = excluded.payload_json, version = items.version + 1,
         seq = excluded.seq, updated_at = excluded.updated_at, updated_by = excluded.updated_by`,
    )
    .run(op.id, workspaceId, op.type, op.parentId, place.collectionId, op.sortKey, JSON.stringify(op.payload), seq, now, userId);
}
