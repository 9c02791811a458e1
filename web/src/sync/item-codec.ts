import {
  openItemPayload,
  payloadSchemas,
  type Envelope,
  type ItemCryptoContext,
  type ItemPayload,
  type ItemType,
  type WorkspaceItem,
  type WorkspaceItemDto,
  type WorkspaceKeyLookup,
} from "@velorn/shared";

export type PayloadEncoder = (context: ItemCryptoContext, payload: ItemPayload) => Envelope;
export type PayloadDecoder = (context: ItemCryptoContext & { type: ItemType }, envelope: Envelope) => ItemPayload;

export const defaultDecode: PayloadDecoder = (context, envelope) =>
  openItemPayload(context, envelope, payloadSchemas[context.type]) as ItemPayload;

export const FOREIGN_ITEM_MESSAGE = "This item belongs to another workspace";

/**
 * The server's form of an item opened; a payload that cannot be opened leaves it null with the
 * reason. The payload opens only as an item of `workspaceId`, the workspace the caller asked for,
 * whatever workspace the reply names: the server must not be able to file another workspace's item
 * here, where its text would be shown and, once edited, sealed for this workspace's members.
 */
export function decodeItemDto(dto: WorkspaceItemDto, workspaceId: string, keyRing: WorkspaceKeyLookup, decode: PayloadDecoder): WorkspaceItem {
  const { payload, ...fields } = dto;
  const item: WorkspaceItem = {
    id: fields.id,
    workspaceId: fields.workspaceId,
    type: fields.type,
    parentId: fields.parentId,
    collectionId: fields.collectionId,
    sortKey: fields.sortKey,
    version: fields.version,
    seq: fields.seq,
    deleted: fields.deleted,
    updatedAt: fields.updatedAt,
    updatedBy: fields.updatedBy,
    payload: null,
  };
  if (dto.workspaceId !== workspaceId) {
    item.decodeError = FOREIGN_ITEM_MESSAGE;
    return item;
  }
  if (payload === null) return item;
  try {
    item.payload = decode({ workspaceId, itemId: dto.id, type: dto.type, keyRing }, payload);
  } catch (error) {
    item.decodeError = error instanceof Error && error.message ? error.message : "decode failed";
  }
  return item;
}
