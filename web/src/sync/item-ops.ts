import type { ItemOp, ItemPayload, WorkspaceItem, WorkspaceKeyLookup } from "@velorn/shared";
import { takenBy, withTaken, type DeleteTaken } from "./delete-taken";
import type { PayloadEncoder } from "./item-codec";
import type { ItemMap } from "./item-map";
import { lastOpOf } from "./outbox-batches";
import type { OutboxBatch } from "./sync-types";

export interface DeleteMade {
  seenSeq: number;
  taken?: DeleteTaken;
}

export interface ItemOpSource {
  workspaceId: string;
  keyRing: WorkspaceKeyLookup;
  encode: PayloadEncoder;
  items: ItemMap;
  confirmed: ReadonlyMap<string, WorkspaceItem>;
  /** The change position the user had seen when they deleted the item, and what the delete took, kept from the delete until it is committed. */
  deleteMade(id: string): DeleteMade | undefined;
}

/**
 * The version of the item that an operation asks the server to change; the one place where an
 * operation's base is chosen. After an operation waiting before it: that one's base + 1 (the server
 * raises the version by one per accepted operation). Else the version of the item as edited here,
 * which a newer server state does not replace while the edit waits, and which an operation read back
 * after a restart shows too (`LocalEdits.replay`): the version the user's edit was made on, however
 * newer the confirmed state has become since. Null when the server holds no live item to change:
 * never sent, or deleted there.
 */
export function opBaseVersion(source: ItemOpSource, id: string, before: readonly OutboxBatch[]): number | null {
  const last = lastOpOf(before, id);
  if (last) return last.baseVersion + 1;
  const confirmed = source.confirmed.get(id);
  if (!confirmed || confirmed.deleted) return null;
  return source.items.any(id)?.version ?? confirmed.version;
}

/**
 * The operation that brings the server from what `before` leaves it at to the item as it is here,
 * in place of `replacing`, the item's operation in the batch merged into. Null when none is needed
 * (deleted already, never sent, or unreadable).
 */
export function buildItemOp(source: ItemOpSource, id: string, before: readonly OutboxBatch[], replacing?: ItemOp): ItemOp | null {
  if (lastOpOf(before, id)?.op === "delete") return null;
  const baseVersion = opBaseVersion(source, id, before);
  const item = source.items.any(id);
  if (!item || item.deleted) {
    if (baseVersion === null) return null;
    // In place of a waiting delete, what its user had seen then, not what was pulled since.
    const made = replacing?.op === "delete" ? { seenSeq: replacing.seenSeq, taken: takenBy(replacing) } : source.deleteMade(id);
    const seenSeq = made?.seenSeq;
    return withTaken({ op: "delete", id, baseVersion, ...(seenSeq === undefined ? {} : { seenSeq }) }, made?.taken);
  }
  if (!item.payload) return null;
  return sealedUpsert(source, item, item.payload, baseVersion ?? 0);
}

/**
 * The item as an upsert on `baseVersion`, its payload sealed for the state the server gives the item
 * on accepting it (one version up, under the parent named), which is all that state opens as on any
 * device. An operation whose base changes has to be sealed again through here.
 */
export function sealedUpsert(source: ItemOpSource, item: Pick<WorkspaceItem, "id" | "type" | "parentId" | "sortKey">, payload: ItemPayload, baseVersion: number): ItemOp {
  const state = { version: baseVersion + 1, parentId: item.parentId };
  const context = { workspaceId: source.workspaceId, itemId: item.id, type: item.type, keyRing: source.keyRing, state };
  return {
    op: "upsert",
    id: item.id,
    type: item.type,
    parentId: item.parentId,
    sortKey: item.sortKey,
    payload: source.encode(context, payload),
    baseVersion,
  };
}
