import { EncryptedExportFile, EXPORT_FORMAT_ID, ExportFile, type ExportItem } from "../crypto/export-file-schema";
import type { KeyOps } from "../crypto/key-ops-interface";
import { WrongPassphraseError } from "../crypto/errors";
import { newEntityId } from "../ids/uuid";
import type { ItemType } from "../schemas/fields";
import { payloadSchemas, type ItemPayload } from "../schemas/payloads";
import { ALLOWED_PARENTS, MAX_FOLDER_DEPTH } from "../tree/parent-rules";
import { depthFirst, orderedChildren } from "../export/subtree";
import { importName, isJsonObject } from "./convert";
import { ImportError } from "./import-error";
import type { ImportedItem, ImportResult } from "./import-result";
import { parseKeepingRows } from "./over-bound-rows";
import { WarningList } from "./warnings";

export function isEncryptedExportDocument(doc: unknown): boolean {
  return isJsonObject(doc) && doc.format === EXPORT_FORMAT_ID && doc.encrypted === true;
}

export function isNativeExportDocument(doc: unknown): boolean {
  return isJsonObject(doc) && doc.format === EXPORT_FORMAT_ID;
}

/**
 * The items parents first, each group of siblings by sort key (equal keys keep file order), and the
 * number of items that hang from no root: a missing parent, or a parent cycle, with everything below.
 * Ids come from the file, so they are only ever used as Map and Set keys.
 */
export function orderExportItems(items: readonly ExportItem[]): { ordered: ExportItem[]; orphans: number } {
  const groups = orderedChildren(items);
  const ordered = depthFirst(groups.get(null) ?? [], (item) => groups.get(item.id) ?? []);
  return { ordered, orphans: items.length - ordered.length };
}

interface AcceptedItem {
  id: string;
  type: ItemType;
  depth: number;
}

/** Reads an own-format export back: fresh ids, the file's sort keys, invalid or misplaced items left out. */
export function importNativeExport(doc: unknown): ImportResult {
  if (isEncryptedExportDocument(doc)) throw new ImportError("This export is encrypted.");
  const parsed = ExportFile.safeParse(doc);
  if (!parsed.success) throw new ImportError("Not a valid Velorn export (version 1).");
  const file = parsed.data;

  const warnings = new WarningList();
  const { ordered, orphans } = orderExportItems(file.items);
  if (orphans > 0) warnings.add(`${orphans} item(s) without their parent were skipped.`);

  const accepted = new Map<string, AcceptedItem>();
  const items: ImportedItem[] = [];
  for (const item of ordered) {
    const parent = item.parentId === null ? null : accepted.get(item.parentId);
    if (parent === undefined || !ALLOWED_PARENTS[item.type].includes(parent ? parent.type : "root")) {
      warnings.add("Items in an impossible place (e.g. a request at the top level) were skipped.");
      continue;
    }
    const depth = (parent?.depth ?? 0) + (item.type === "folder" ? 1 : 0);
    if (depth > MAX_FOLDER_DEPTH) {
      warnings.add("Folders nested more than 8 deep were skipped.");
      continue;
    }
    const name = (item.payload as { name?: unknown } | null)?.name;
    const { result: payload, leftOut } = parseKeepingRows(payloadSchemas[item.type], item.payload, typeof name === "string" ? name : item.type);
    for (const text of leftOut) warnings.add(text);
    if (!payload.success) {
      warnings.add("Items that failed validation were skipped.");
      continue;
    }
    const id = newEntityId();
    accepted.set(item.id, { id, type: item.type, depth });
    items.push({ id, type: item.type, parentId: parent?.id ?? null, sortKey: item.sortKey, payload: payload.data as ItemPayload });
  }

  const first = items[0];
  if (!first) throw new ImportError(warnings.first ?? "The export is empty.");
  if (file.scope === "workspace") {
    return { kind: "workspace", name: importName(file.name, "Imported workspace"), items, warnings: warnings.texts };
  }
  return {
    kind: first.type === "environment" ? "environment" : "collection",
    name: importName(first.payload.name, "Imported collection"),
    items,
    warnings: warnings.texts,
  };
}

/** Failures of the key derivation's parameters and of reading the opened bytes as JSON text. */
const UNREADABLE_CONTENT_ERRORS = new Set(["KeyMaterialError", "SyntaxError", "TypeError"]);

/**
 * Opens a passphrase-sealed export through the key operations, which run the key derivation in the
 * key worker, and reads it back. A wrong passphrase stays a `WrongPassphraseError`; everything else
 * that stops the import is an `ImportError`. Out-of-range key-derivation parameters are refused by the
 * file's schema before any hashing.
 */
export async function importEncryptedExport(
  doc: unknown,
  passphrase: string,
  keyOps: Pick<KeyOps, "decryptExport">,
): Promise<ImportResult> {
  const sealed = EncryptedExportFile.safeParse(doc);
  if (!sealed.success) throw new ImportError("Not a valid Velorn export (version 1).");
  let opened: unknown;
  try {
    opened = await keyOps.decryptExport(sealed.data, passphrase);
  } catch (error) {
    if (error instanceof WrongPassphraseError) throw error;
    // Across the worker, errors keep their names but not their classes.
    const name = error instanceof Error ? error.name : "";
    if (!UNREADABLE_CONTENT_ERRORS.has(name) && error instanceof Error) throw new ImportError(error.message);
    throw new ImportError("This export could not be opened: it is damaged or not a Velorn export.");
  }
  return importNativeExport(opened);
}
