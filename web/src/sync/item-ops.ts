import type { ItemOp, WorkspaceItem, WorkspaceKeyLookup } from "@velorn/shared";
import type { PayloadEncoder } from "./item-codec";
import type { ItemMap } from "./item-map";
import { lastOpOf } from "./outbox-batches";
import type { OutboxBatch } from "./sync-types";

export interface ItemOpSource {
  workspaceId: string;
  keyRing: WorkspaceKeyLookup;
  encode: PayloadEncoder;
  items: ItemMap;
  confirmed: ReadonlyMap<string, WorkspaceItem>;
}

/**
 * The operation that brings the server from what `before` leaves it at to the item as it is here:
 * based on the last operation waiting for it, else on its confirmed version. Null when none is needed
 * (deleted already, never sent, or unreadable).
 */
export function buildItemOp(source: ItemOpSource, id: string, before: readonly OutboxBatch[]): ItemOp | null {
  const last = lastOpOf(before, id);
  if (last?.op === "delete") return null;
  const confirmed = source.confirmed.get(id);
  const baseVersion = last ? last.baseVersion + 1 : confirmed && !confirmed.deleted ? confirmed.version : null;
  const item = source.items.any(id);
  if (!item || item.deleted) return baseVersion === null ? null : { op: "delete", id, baseVersion };
  if (!item.payload) return null;
  const context = { workspaceId: source.workspaceId, itemId: id, type: item.type, keyRing: source.keyRing };
  return {
    op: "upsert",
    id,
    type: item.type,
    parentId: item.parentId,
    sortKey: item.sortKey,
    payload: source.encode(context, item.payload),
    baseVersion: baseVersion ?? 0,
  };
}
