import {
  EnvelopeAuthenticationError,
  openItemPayload,
  payloadSchemas,
  thrownMessage,
  type Envelope,
  type ItemCryptoContext,
  type ItemPayload,
  type ItemType,
  type SealedItemState,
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
 * How an envelope opened: bound to the state it was opened as, or in the form sealed before states
 * were bound ("unbound"); "mismatch" when it opened in neither (made for another state or place, or
 * altered); null when there was nothing to open or it failed for another reason.
 */
export type Opening = "bound" | "unbound" | "mismatch" | null;

export interface DecodedItem {
  item: WorkspaceItem;
  opened: Opening;
}

/**
 * The states a served item's envelope can be made for: its own; for a deleted item also the one below,
 * since a deletion raises the version and keeps the last envelope.
 */
export function servedStates(dto: Pick<WorkspaceItemDto, "version" | "parentId" | "deleted">): SealedItemState[] {
  const own = { version: dto.version, parentId: dto.parentId };
  return dto.deleted && dto.version > 1 ? [own, { version: dto.version - 1, parentId: dto.parentId }] : [own];
}

/** The payload opened as one of `states`, else in the unbound form; throws when neither opens. */
export function openPayload(
  context: ItemCryptoContext & { type: ItemType },
  envelope: Envelope,
  states: readonly SealedItemState[],
  decode: PayloadDecoder,
): { payload: ItemPayload; form: "bound" | "unbound" } {
  for (const state of states) {
    try {
      return { payload: decode({ ...context, state }, envelope), form: "bound" };
    } catch (error) {
      if (!(error instanceof EnvelopeAuthenticationError)) throw error;
    }
  }
  return { payload: decode(context, envelope), form: "unbound" };
}

/**
 * The server's form of an item opened; a payload that cannot be opened leaves it null with the
 * reason. The payload opens only as an item of `workspaceId`, the workspace the caller asked for,
 * whatever workspace the reply names: the server must not be able to file another workspace's item
 * here, where its text would be shown and, once edited, sealed for this workspace's members. It
 * opens as the state the server serves it in (`states`), or in the unbound form; which one it was is
 * for the caller to judge. `collectionId` is kept as served, to be stored as it came; this device
 * takes an item's collection from its parent chain instead, since the server may set that field alone.
 */
export function decodeItemDto(
  dto: WorkspaceItemDto,
  workspaceId: string,
  keyRing: WorkspaceKeyLookup,
  decode: PayloadDecoder,
  states: readonly SealedItemState[] = servedStates(dto),
): DecodedItem {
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
    return { item, opened: null };
  }
  if (payload === null) return { item, opened: null };
  try {
    const opened = openPayload({ workspaceId, itemId: dto.id, type: dto.type, keyRing }, payload, states, decode);
    item.payload = opened.payload;
    return { item, opened: opened.form };
  } catch (error) {
    item.decodeError = thrownMessage(error, "decode failed");
    return { item, opened: error instanceof EnvelopeAuthenticationError ? "mismatch" : null };
  }
}
