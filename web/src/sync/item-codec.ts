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

/** The server's form of an item opened; a payload that cannot be opened leaves it null with the reason. */
export function decodeItemDto(dto: WorkspaceItemDto, keyRing: WorkspaceKeyLookup, decode: PayloadDecoder): WorkspaceItem {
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
  if (payload === null) return item;
  try {
    item.payload = decode({ workspaceId: dto.workspaceId, itemId: dto.id, type: dto.type, keyRing }, payload);
  } catch (error) {
    item.decodeError = error instanceof Error && error.message ? error.message : "decode failed";
  }
  return item;
}
