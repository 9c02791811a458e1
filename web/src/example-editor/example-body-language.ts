import type { EditorLanguageName } from "../editor/code/editor-language";

/** The editor language of a saved response's body, from its Content-Type. */
export function exampleBodyLanguage(headers: ReadonlyArray<{ key: string; value: string }>): EditorLanguageName {
  const type = (headers.find((header) => header.key.toLowerCase() === "content-type")?.value ?? "").toLowerCase();
  if (type.includes("json")) return "json";
  if (type.includes("xml")) return "xml";
  if (type.includes("html")) return "html";
  if (type.includes("javascript")) return "javascript";
  return "text";
}

/** About how many bytes a base64 text stands for. */
export const base64ByteSize = (base64: string) => Math.round((base64.length * 3) / 4);

/** A status the example may store: a whole number from 100 to 599, as typed. */
export function parseExampleStatus(text: string): number | null {
  if (!/^\d{3}$/.test(text.trim())) return null;
  const status = Number(text.trim());
  return status >= 100 && status <= 599 ? status : null;
}
