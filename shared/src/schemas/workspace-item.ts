import { z } from "zod";
import { Envelope } from "../crypto/envelope-schema";
import { EntityId, IsoDateTime, ItemType } from "./fields";
import type { ItemPayload } from "./payloads";

/** An item as the server lists it, its payload still sealed. */
export const WorkspaceItemDto = z.object({
  id: EntityId,
  workspaceId: EntityId,
  type: ItemType,
  /** null at the root (collections, environments). */
  parentId: EntityId.nullable(),
  /** Own id for a collection, the parent's otherwise, null for environments. */
  collectionId: EntityId.nullable(),
  /** Taken as the server stores it; only uploads are held to the sort-key pattern. */
  sortKey: z.string(),
  payload: Envelope.nullable(),
  /** The version the next change of this item names as its base. */
  version: z.int(),
  seq: z.int(),
  /** Deleted items stay listed as tombstones. */
  deleted: z.boolean(),
  updatedAt: IsoDateTime,
  updatedBy: EntityId,
});
export type WorkspaceItemDto = z.infer<typeof WorkspaceItemDto>;

/** An item as the client holds it, its payload opened and parsed. */
export interface WorkspaceItem extends Omit<WorkspaceItemDto, "payload"> {
  /** null when the server holds none or it could not be opened. */
  payload: ItemPayload | null;
  /** Why the payload could not be opened; absent when it could. */
  decodeError?: string;
}
