import { z } from "zod";
import { UncappedEnvelope } from "../crypto/envelope-schema";
import { EntityId, ItemType, SortKey } from "./fields";
import { WorkspaceItemDto } from "./workspace-item";

/** Query values arrive as text; whole decimal numbers are read as numbers, anything else is left to fail. */
function queryInteger<T extends z.ZodType>(schema: T) {
  return z.preprocess((value) => (typeof value === "string" && /^\d+$/.test(value) ? Number(value) : value), schema);
}

export const ItemChangesQuery = z.object({
  since: queryInteger(z.int().min(0)).default(0),
  limit: queryInteger(z.int().min(1).max(1_000)).default(500),
});
export type ItemChangesQuery = z.infer<typeof ItemChangesQuery>;

export const ItemChangesResponse = z.object({
  items: z.array(WorkspaceItemDto),
  /** The `since` of the next page. */
  nextSince: z.int(),
  hasMore: z.boolean(),
  workspaceSeq: z.int(),
});
export type ItemChangesResponse = z.infer<typeof ItemChangesResponse>;

/** The version the change was made on; 0 for a new item. */
const BaseVersion = z.int().min(0);

export const ItemOp = z.discriminatedUnion("op", [
  z.object({
    op: z.literal("upsert"),
    id: EntityId,
    type: ItemType,
    parentId: EntityId.nullable(),
    sortKey: SortKey,
    payload: UncappedEnvelope,
    baseVersion: BaseVersion,
  }),
  z.object({
    op: z.literal("delete"),
    id: EntityId,
    baseVersion: BaseVersion,
    /**
     * The workspace sequence number the deleting device had pulled to when its user deleted: the server
     * refuses the delete as a conflict when anything live below the item changed after it, which the
     * user never saw go. Without it (an older client) only the item's own version is checked.
     */
    seenSeq: z.int().min(0).optional(),
  }),
]);
export type ItemOp = z.infer<typeof ItemOp>;

export const ItemBatchRequest = z.object({
  ops: z
    .array(ItemOp)
    .min(1)
    .max(100)
    .refine((ops) => new Set(ops.map((op) => op.id)).size === ops.length, "Duplicate ids in batch"),
});
export type ItemBatchRequest = z.infer<typeof ItemBatchRequest>;

export const ItemOpResult = z.discriminatedUnion("status", [
  /** `item`: the item as stored. */
  z.object({ status: z.literal("ok"), id: z.string(), item: WorkspaceItemDto }),
  /** `current`: the server's newer item. */
  z.object({ status: z.literal("conflict"), id: z.string(), current: WorkspaceItemDto }),
  z.object({ status: z.literal("error"), id: z.string(), code: z.string(), message: z.string() }),
]);
export type ItemOpResult = z.infer<typeof ItemOpResult>;

export const ItemBatchResponse = z.object({
  results: z.array(ItemOpResult),
  workspaceSeq: z.int(),
});
export type ItemBatchResponse = z.infer<typeof ItemBatchResponse>;
