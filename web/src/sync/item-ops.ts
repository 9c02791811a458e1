import type { ItemOp, ItemPayload, WorkspaceItem, WorkspaceKeyLookup } from "@velorn/shared";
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
  return sealedUpsert(source, item, item.payload, baseVersion ?? 0);
}

/**
 * The item as an upsert on `baseVersion`, its payload sealed for the state the server gives the item
 * on accepting it (one version up, under the parent named), which is all that state opens as on any
 * device. An operation whose base changes has to be sealed again through here.
 */
export function sealedUpsert(source: ItemOpSource, item: WorkspaceItem, payload: ItemPayload, baseVersion: number): ItemOp {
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
