import { ItemType, payloadSchemas, RequestPayload, WorkspaceItemDto, type ItemPayload, type WorkspaceItem } from "@velorn/shared";
import { z } from "zod";
import { getServices } from "../api/services";
import { openLocalStore, type EntryChanges, type LocalStore } from "../platform/local-store";
import type { ConflictEvent } from "../sync/sync-types";

/** The per-user key of the local store's kv table where earlier runs kept a workspace's unsaved documents whole. */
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
 * Kept whole, earlier runs wrote {version 2, drafts, edits}; text written before edits were kept is
 * the drafts object alone (draft id -> request) and still reads as such. Now each document is an
 * entry of its own: a draft tab's request under its draft id, an edit under its item's id.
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

/** The documents of the entries given that are valid: draft tabs by their draft ids, edits by their items'. */
function parseDocuments(drafts: Record<string, unknown>, edits: Record<string, unknown>): StoredDocuments {
  const parsedEdits = new Map<string, StoredEdit>();
  for (const [id, value] of Object.entries(edits)) {
    const edit = parseEdit(id, value);
    if (edit) parsedEdits.set(id, edit);
  }
  return { drafts: parseDraftTabs(drafts), edits: parsedEdits };
}

/** The documents an earlier run kept whole that are valid; anything else, or text that is not JSON, gives none. */
function parseDrafts(text: string | null): StoredDocuments {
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
  return parseDocuments(isRecord(stored.drafts) ? stored.drafts : {}, isRecord(stored.edits) ? stored.edits : {});
}

/** The stored entries' documents that are valid. A draft tab's request never reads as an edit, nor an edit as a draft tab. */
function parseEntries(entries: ReadonlyMap<string, unknown>): StoredDocuments {
  const all = Object.fromEntries(entries);
  return parseDocuments(all, all);
}

/** Each document as the entry it is stored in. */
export function draftEntries(drafts: Record<string, unknown>, edits: Record<string, StoredEdit>): Map<string, unknown> {
  const entries = new Map<string, unknown>(Object.entries(drafts));
  for (const [id, edit] of Object.entries(edits)) entries.set(id, { ...edit, event: edit.event && { local: edit.event.local ?? null, current: edit.event.current } });
  return entries;
}

/**
 * The workspace's documents in the user's store. A record an earlier run kept whole is moved into
 * entries first and then let go; a crash between the two moves it again, over the same entries.
 */
export async function readDraftDocuments(store: LocalStore, workspaceId: string): Promise<{ documents: StoredDocuments; entries: Map<string, unknown> }> {
  const earlier = await store.kv.get(draftsKvKey(workspaceId));
  if (earlier !== null) {
    const { drafts, edits } = parseDrafts(earlier);
    await store.drafts.write(workspaceId, Object.fromEntries(draftEntries(Object.fromEntries(drafts), Object.fromEntries(edits))));
    await store.kv.delete(draftsKvKey(workspaceId));
  }
  const entries = await store.drafts.load(workspaceId);
  return { documents: parseEntries(entries), entries };
}

/** One user's documents of one workspace. */
export const documentOwnerKey = (userId: string, workspaceId: string) => `${userId}/${workspaceId}`;

/**
 * Per user and workspace, the text of each entry as the store holds it, known from the last read
 * or write, so that a write carries only the entries that differ: typing in one document writes
 * that one alone, however many are kept.
 */
const storedTexts = new Map<string, Map<string, string>>();
const textsOf = (entries: ReadonlyMap<string, unknown>) => new Map([...entries].map(([id, value]) => [id, JSON.stringify(value)]));

/** The documents kept for the user and workspace; none when the store cannot be read. */
export async function loadDraftDocuments(userId: string, workspaceId: string): Promise<StoredDocuments> {
  const owner = documentOwnerKey(userId, workspaceId);
  try {
    const { documents, entries } = await readDraftDocuments(await openLocalStore(userId, getServices().bridge), workspaceId);
    storedTexts.set(owner, textsOf(entries));
    return documents;
  } catch {
    // What the store holds is unknown: writes then let go of none of it, and the next read shows it.
    storedTexts.delete(owner);
    return parseDrafts(null);
  }
}

/** Stores a workspace's documents, as entries, in place of those kept. */
export type DraftDocumentsWrite = (workspaceId: string, entries: ReadonlyMap<string, unknown>) => Promise<void>;

/**
 * Where the user's documents are written, its store opened now: a write queued before a sign-out
 * still reaches the signed-out user's store, not a handle opened afresh after it. Only the entries
 * that differ from what the store is known to hold are written, and those known beyond them let go.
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
  return async (workspaceId, entries) => {
    const local = await store;
    const owner = documentOwnerKey(userId, workspaceId);
    const stored = storedTexts.get(owner) ?? new Map<string, string>();
    const texts = textsOf(entries);
    const changes: EntryChanges<unknown> = {};
    for (const [id, text] of texts) if (stored.get(id) !== text) changes[id] = entries.get(id);
    for (const id of stored.keys()) if (!texts.has(id)) changes[id] = null;
    if (Object.keys(changes).length > 0) await local.drafts.write(workspaceId, changes);
    storedTexts.set(owner, texts);
  };
}
