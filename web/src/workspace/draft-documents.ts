import { ItemType, payloadSchemas, RequestPayload, WorkspaceItemDto, type ItemPayload, type WorkspaceItem } from "@velorn/shared";
import { z } from "zod";
import { getServices } from "../api/services";
import { openLocalStore, type LocalStore } from "../platform/local-store";
import type { ConflictEvent } from "../sync/sync-types";

/** The per-user key of the local store's kv table that holds a workspace's unsaved documents. */
export const draftsKvKey = (workspaceId: string) => `drafts.${workspaceId}`;

/** An unsaved edit of a saved item (or of the globals), kept until it is saved or dropped. */
export interface StoredEdit {
  type: ItemType;
  document: ItemPayload;
  /** The saved document the edit started from; null when unknown. */
  origin: ItemPayload | null;
  /** Someone else's change stands against it until the user chooses. */
  conflict: boolean;
  event: ConflictEvent | null;
}

export interface StoredDocuments {
  /** New requests of draft tabs, by draft id. */
  drafts: Map<string, RequestPayload>;
  /** Edits of saved items, by item id. */
  edits: Map<string, StoredEdit>;
}

/**
 * Written as {version 2, drafts, edits}. Text written before edits were kept is the drafts object
 * alone (draft id -> request) and still reads as such.
 */
const FORMAT_VERSION = 2;

const StoredItem = WorkspaceItemDto.omit({ payload: true }).extend({ payload: z.unknown(), decodeError: z.string().optional() });
const StoredEditShape = z.object({
  type: ItemType,
  document: z.unknown(),
  origin: z.unknown(),
  conflict: z.boolean().default(false),
  event: z.object({ local: StoredItem.nullable(), current: StoredItem }).nullable().default(null),
});

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

function itemOf(stored: z.infer<typeof StoredItem>): WorkspaceItem {
  return { ...stored, payload: stored.payload === null ? null : payloadOf(stored.type, stored.payload) };
}

function payloadOf(type: ItemType, value: unknown): ItemPayload | null {
  const parsed = payloadSchemas[type].safeParse(value);
  return parsed.success ? parsed.data : null;
}

/**
 * An unsaved document read back: as the schema reads it, or as it was written when only the lengths of
 * its texts keep it from reading (a value pasted or set by a script past a row's bound). The editor
 * shows such a document and refuses to save it until the text fits; dropping it would lose the
 * user's other changes with it. Null for anything else.
 */
function unsavedDocumentOf<T>(schema: z.ZodType<T>, value: unknown): T | null {
  const parsed = schema.safeParse(value);
  if (parsed.success) return parsed.data;
  const onlyLengths = parsed.error.issues.every((issue) => (issue.code === "too_big" || issue.code === "too_small") && issue.origin === "string");
  return onlyLengths && isRecord(value) ? (value as T) : null;
}

function parseEdit(id: string, value: unknown): StoredEdit | null {
  const shape = StoredEditShape.safeParse(value);
  if (!shape.success) return null;
  const { type, conflict, event } = shape.data;
  const document = unsavedDocumentOf<ItemPayload>(payloadSchemas[type], shape.data.document);
  if (document === null) return null;
  return {
    type,
    document,
    origin: shape.data.origin === null ? null : payloadOf(type, shape.data.origin),
    conflict,
    event: event && event.current.id === id ? { id, local: event.local ? itemOf(event.local) : undefined, current: itemOf(event.current) } : null,
  };
}

function parseDraftTabs(stored: Record<string, unknown>): Map<string, RequestPayload> {
  const drafts = new Map<string, RequestPayload>();
  for (const [id, value] of Object.entries(stored)) {
    if (!id.startsWith("draft:")) continue;
    const document = unsavedDocumentOf(RequestPayload, value);
    if (document !== null) drafts.set(id, document);
  }
  return drafts;
}

/** The stored documents that are valid; anything else, or text that is not JSON, gives none. */
export function parseDrafts(text: string | null): StoredDocuments {
  const none: StoredDocuments = { drafts: new Map(), edits: new Map() };
  if (text === null) return none;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return none;
  }
  if (!isRecord(stored)) return none;
  if (stored.version !== FORMAT_VERSION) return { drafts: parseDraftTabs(stored), edits: new Map() };
  const edits = new Map<string, StoredEdit>();
  for (const [id, value] of Object.entries(isRecord(stored.edits) ? stored.edits : {})) {
    const edit = parseEdit(id, value);
    if (edit) edits.set(id, edit);
  }
  return { drafts: parseDraftTabs(isRecord(stored.drafts) ? stored.drafts : {}), edits };
}

export function serializeDrafts(drafts: Record<string, unknown>, edits: Record<string, StoredEdit>): string {
  const written = Object.fromEntries(
    Object.entries(edits).map(([id, edit]) => [id, { ...edit, event: edit.event && { local: edit.event.local ?? null, current: edit.event.current } }]),
  );
  return JSON.stringify({ version: FORMAT_VERSION, drafts, edits: written });
}

/** The documents kept for the user and workspace; none when the store cannot be read. */
export async function loadDraftDocuments(userId: string, workspaceId: string): Promise<StoredDocuments> {
  try {
    return parseDrafts(await (await openLocalStore(userId, getServices().bridge)).kv.get(draftsKvKey(workspaceId)));
  } catch {
    return parseDrafts(null);
  }
}

/** Stores a workspace's serialized documents in place of those kept. */
export type DraftDocumentsWrite = (workspaceId: string, text: string) => Promise<void>;

/**
 * Where the user's documents are written, its store opened now: a write queued before a sign-out
 * still reaches the signed-out user's store, not a handle opened afresh after it.
 */
export function draftDocumentsWrite(userId: string): DraftDocumentsWrite {
  let store: Promise<LocalStore>;
  try {
    store = openLocalStore(userId, getServices().bridge);
  } catch (error) {
    // Told by the write, as a store that fails to open later is.
    store = Promise.reject(error);
    store.catch(() => undefined);
  }
  return async (workspaceId, text) => (await store).kv.set(draftsKvKey(workspaceId), text);
}
