import type { ItemType } from "@velorn/shared";
import type { Db } from "../db/database";

export interface ItemRow {
  id: string;
  workspace_id: string;
  type: ItemType;
  parent_id: string | null;
  collection_id: string | null;
  sort_key: string;
  payload_json: string | null;
  version: number;
  seq: number;
  deleted: number;
  updated_at: string;
  updated_by: string;
}

/** An item as the API lists it; the payload is the envelope exactly as a client uploaded it. */
export function toItemDto(row: ItemRow) {
  return {
    id: row.id,
    workspaceId: row.workspace_id,
    type: row.type,
    parentId: row.parent_id,
    collectionId: row.collection_id,
    sortKey: row.sort_key,
    payload: row.payload_json === null ? null : JSON.parse(row.payload_json),
    version: row.version,
    seq: row.seq,
    deleted: row.deleted === 1,
    updatedAt: row.updated_at,
    updatedBy: row.updated_by,
  };
}

export function findItem(db: Db, id: string): ItemRow | undefined {
  return db.prepare("SELECT * FROM items WHERE id = ?").get(id) as ItemRow | undefined;
}
