import {
  importEncryptedExport,
  importFormatLabels,
  WrongPassphraseError,
  type DetectedImport,
  type ImportFormat,
  type ImportReader,
  type ImportResult,
  type KeyOps,
  thrownMessage,
} from "@velorn/shared";

/** One row of the import preview: a file or the pasted text, and what reading it gave. */
export type ImportEntry =
  | { key: string; source: string; state: "ready"; format: ImportFormat; result: ImportResult; error: null }
  | { key: string; source: string; state: "locked"; detected: DetectedImport; error: string | null }
  | { key: string; source: string; state: "error"; error: string };

export const MAX_IMPORT_FILE_BYTES = 52_428_800;
export const FILE_TOO_LARGE_MESSAGE = "The file is larger than 50 MB.";
export const WRONG_PASSPHRASE_MESSAGE = "That passphrase is incorrect.";
export const PASTED_TEXT_KEY = "text";
export const PASTED_TEXT_SOURCE = "Pasted text";

/** "1 request", "12 requests". */
export const countOf = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

/** Tells apart files of one drop or choice, and the same file chosen again later. */
export function fileEntryKey(file: Pick<File, "name" | "size">, position: number, now = Date.now()): string {
  return `${file.name}-${file.size}-${now}-${position}`;
}

/** Reads one text (off the page's thread when the reader can): ready, locked for a passphrase, or an error. */
export async function readImportEntry(key: string, source: string, text: string, read: ImportReader): Promise<ImportEntry> {
  const reading = await read(text);
  if (reading.state === "ready") return { key, source, state: "ready", format: reading.format, result: reading.result, error: null };
  if (reading.state === "locked") return { key, source, state: "locked", detected: reading.detected, error: null };
  return { key, source, state: "error", error: reading.message };
}

/** The file's bytes as UTF-8 text, each invalid sequence replaced by U+FFFD. */
function readFileText(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("The file could not be read."));
    reader.readAsText(file, "utf-8");
  });
}

/** A file too large is refused before it is read; any other is read as UTF-8 text. */
export async function readImportFile(file: File, key: string, read: ImportReader): Promise<ImportEntry> {
  if (file.size > MAX_IMPORT_FILE_BYTES) return { key, source: file.name, state: "error", error: FILE_TOO_LARGE_MESSAGE };
  let text: string;
  try {
    text = await readFileText(file);
  } catch (error) {
    return { key, source: file.name, state: "error", error: thrownMessage(error) };
  }
  return readImportEntry(key, file.name, text, read);
}

/**
 * Opens a locked entry with its passphrase: the entry ready with the export's items, or the same
 * locked entry showing why it stayed closed.
 */
export async function unlockImportEntry(
  entry: Extract<ImportEntry, { state: "locked" }>,
  passphrase: string,
  keyOps: Pick<KeyOps, "decryptExport">,
): Promise<ImportEntry> {
  try {
    const result = await importEncryptedExport(entry.detected.doc, passphrase, keyOps);
    return { key: entry.key, source: entry.source, state: "ready", format: "native", result, error: null };
  } catch (error) {
    return { ...entry, error: error instanceof WrongPassphraseError ? WRONG_PASSPHRASE_MESSAGE : thrownMessage(error) };
  }
}

/** "12 requests", "1 environment", or both joined; an environment without requests shows only its count. */
export function entrySummary(result: ImportResult): string {
  let requests = 0;
  let environments = 0;
  for (const item of result.items) {
    if (item.type === "request") requests += 1;
    else if (item.type === "environment") environments += 1;
  }
  const parts: string[] = [];
  if (!(result.kind === "environment" && requests === 0)) parts.push(countOf(requests, "request"));
  if (environments > 0) parts.push(countOf(environments, "environment"));
  return parts.join(", ");
}

/** The name in the entry's head. */
export function entryTitle(entry: ImportEntry): string {
  return entry.state === "ready" ? entry.result.name : entry.source;
}

/** The meta line under the entry's name. */
export function entryMeta(entry: ImportEntry): string {
  if (entry.state === "ready") {
    const summary = entrySummary(entry.result);
    return summary === "" ? importFormatLabels[entry.format] : `${importFormatLabels[entry.format]} · ${summary}`;
  }
  if (entry.state === "locked") return importFormatLabels["native-encrypted"];
  return entry.source;
}

export const warningsTitle = (count: number) => countOf(count, "warning");

/** Items the entries will create: a single request opens as a draft and is no item. */
export function itemsToCreate(entries: readonly ImportEntry[]): number {
  let total = 0;
  for (const entry of entries) if (entry.state === "ready" && entry.result.kind !== "request") total += entry.result.items.length;
  return total;
}

/** The toast after an import. */
export function importOutcome(created: number, skipped: number, openedDraft: boolean): { text: string; tone: "success" | "warning" } {
  if (created > 0) {
    const left = skipped > 0 ? ` (${skipped} skipped)` : "";
    return { text: `Imported ${countOf(created, "item")}${left}`, tone: "success" };
  }
  if (openedDraft) return { text: "Imported from cURL", tone: "success" };
  return { text: "Nothing was imported", tone: "warning" };
}
