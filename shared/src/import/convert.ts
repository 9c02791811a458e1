import { newEntityId } from "../ids/uuid";
import { RawLanguage } from "../schemas/fields";
import type { KeyValueRow, VariableRow } from "../schemas/rows";
import { ImportError } from "./import-error";

/** A JSON object: not null and not an array. */
export function isJsonObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A list read from a document: anything that is not an array counts as empty. */
export function asList(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** The object entries of a list; other entries are skipped silently. */
export function objectEntries(value: unknown): Record<string, unknown>[] {
  return asList(value).filter(isJsonObject);
}

export function asText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  if (value === null || value === undefined) return "";
  return JSON.stringify(value) ?? "";
}

/** The first `max` UTF-16 code units, never ending on the first half of a surrogate pair. */
export function truncateText(text: string, max: number): string {
  if (text.length <= max) return text;
  const end = /[\uD800-\uDBFF]/.test(text[max - 1]!) ? max - 1 : max;
  return text.slice(0, end);
}

const NAME_MAX = 200;
const DESCRIPTION_MAX = 10_000;

export function importName(value: unknown, fallback: string): string {
  const trimmed = typeof value === "string" ? value.trim() : "";
  return truncateText(trimmed || fallback, NAME_MAX);
}

export function importDescription(value: unknown): string {
  return truncateText(asText(isJsonObject(value) ? value.content : value), DESCRIPTION_MAX);
}

export function makeRow(key: string, value: string, enabled = true, description = ""): KeyValueRow {
  return { id: newEntityId(), key, value, description, enabled };
}

export function makeVariable(
  key: string,
  value: string,
  { enabled = true, description = "", secret = false }: { enabled?: boolean; description?: string; secret?: boolean } = {},
): VariableRow {
  return { ...makeRow(key, value, enabled, description), secret };
}

const CONTENT_TYPE_LANGUAGES: readonly [string, RawLanguage][] = [
  ["json", "json"],
  ["xml", "xml"],
  ["html", "html"],
  ["javascript", "javascript"],
];

export function detectRawLanguage(text: string, contentType = "", declared?: string): RawLanguage {
  const language = RawLanguage.safeParse(declared?.toLowerCase());
  if (language.success) return language.data;
  const type = contentType.toLowerCase();
  for (const [fragment, found] of CONTENT_TYPE_LANGUAGES) if (type.includes(fragment)) return found;
  if (type.startsWith("text/")) return "text";
  const trimmed = text.trim();
  if (trimmed.startsWith("{") || trimmed.startsWith("[")) {
    try {
      JSON.parse(trimmed);
      return "json";
    } catch {
      // Not JSON after all: plain text.
    }
  }
  return "text";
}

/** Strict JSON, for inputs that are JSON by definition. */
export function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    throw new ImportError("The file is not valid JSON.");
  }
}
