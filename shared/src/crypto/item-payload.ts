import type { z } from "zod";
import type { EntityId, ItemType } from "../schemas/fields";
import { WorkspaceMeta } from "../schemas/payloads";
import { decodePlainEnvelope, openEnvelope, sealEnvelope } from "./envelope";
import { sealedDataFits } from "../schemas/sealed-size";
import type { Envelope, EnvelopeV1 } from "./envelope-schema";
import { EnvelopeDecodeError, MissingWorkspaceKeyError, PayloadTooLargeError } from "./errors";
import { AAD_PREFIX } from "./format-constants";

/** The part of the workspace key ring that sealing and opening items need. */
export interface WorkspaceKeyLookup {
  current(workspaceId: string): { keyVersion: number; key: Uint8Array } | null | undefined;
  get(workspaceId: string, keyVersion: number): Uint8Array | null | undefined;
}

/**
 * The state of an item an envelope is made for: the version the item has once the operation that
 * carries it is accepted (its base version plus one), and the parent it names.
 */
export interface SealedItemState {
  version: number;
  parentId: EntityId | null;
}

/** Where an envelope belongs; its ciphertext opens only in this place. */
export interface ItemCryptoContext {
  workspaceId: EntityId;
  itemId: EntityId;
  type: ItemType | "workspace";
  keyRing: WorkspaceKeyLookup;
  /**
   * The item state the envelope is bound to. Without it the additional data takes the form item
   * payloads were sealed in before their state was bound, which only reading such envelopes needs:
   * a server holding one could serve it as any version and under any parent.
   */
  state?: SealedItemState;
  allowPlaintext?: boolean;
}

export function itemAdditionalData(context: ItemCryptoContext): string {
  if (context.type === "workspace") return [AAD_PREFIX, context.workspaceId, "workspace", "meta"].join("|");
  const fields = [AAD_PREFIX, context.workspaceId, context.itemId, context.type];
  // A root item's parent is the empty field; ids and versions hold no "|", so no two states share a text.
  if (context.state) fields.push(String(context.state.version), context.state.parentId ?? "");
  return fields.join("|");
}

/**
 * The server stores an oversized envelope but every reply that carried it back would fail validation,
 * which would stop the workspace from syncing at all; such a payload is refused here instead.
 */
export function sealItemPayload(context: ItemCryptoContext, value: unknown): EnvelopeV1 {
  const current = context.keyRing.current(context.workspaceId);
  if (!current) throw new MissingWorkspaceKeyError(context.workspaceId);
  const envelope = sealEnvelope(current.key, current.keyVersion, itemAdditionalData(context), value);
  if (!sealedDataFits(envelope.data.length)) throw new PayloadTooLargeError();
  return envelope;
}

export function openItemPayload<Schema extends z.ZodType>(
  context: ItemCryptoContext,
  envelope: Envelope,
  schema: Schema,
): z.output<Schema> {
  const value = openSealedValue(context, envelope);
  const parsed = schema.safeParse(value);
  if (!parsed.success) throw new EnvelopeDecodeError("Payload does not match its schema", { cause: parsed.error });
  return parsed.data;
}

function openSealedValue(context: ItemCryptoContext, envelope: Envelope): unknown {
  if (envelope.v === 0) {
    if (!context.allowPlaintext) throw new EnvelopeDecodeError("Plaintext envelopes are not accepted");
    return decodePlainEnvelope(envelope);
  }
  const key = context.keyRing.get(context.workspaceId, envelope.kv);
  if (!key) throw new MissingWorkspaceKeyError(context.workspaceId, envelope.kv);
  return openEnvelope(key, itemAdditionalData(context), envelope);
}

function workspaceMetaContext(workspaceId: EntityId, keyRing: WorkspaceKeyLookup): ItemCryptoContext {
  return { workspaceId, itemId: workspaceId, type: "workspace", keyRing };
}

export function sealWorkspaceMeta(workspaceId: EntityId, keyRing: WorkspaceKeyLookup, meta: WorkspaceMeta): EnvelopeV1 {
  return sealItemPayload(workspaceMetaContext(workspaceId, keyRing), meta);
}

export function openWorkspaceMeta(workspaceId: EntityId, keyRing: WorkspaceKeyLookup, envelope: Envelope): WorkspaceMeta {
  return openItemPayload(workspaceMetaContext(workspaceId, keyRing), envelope, WorkspaceMeta);
}
