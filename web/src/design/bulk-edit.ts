import type { KeyValueRow } from "@velorn/shared";

const DISABLED_MARK = "//";

/** One "key:value" line per row that has a key or a value; disabled rows start with "//". */
export function formatBulkEdit(rows: readonly KeyValueRow[]): string {
  return rows
    .filter((row) => row.key !== "" || row.value !== "")
    .map((row) => `${row.enabled ? "" : DISABLED_MARK}${row.key}:${row.value}`)
    .join("\n");
}

/**
 * Reads bulk-edit text back into rows. A row whose key was there before keeps its id and
 * description, so editing the text does not lose what only the table shows.
 */
export function parseBulkEdit(text: string, previous: readonly KeyValueRow[], makeId: () => string): KeyValueRow[] {
  const unmatched = [...previous];
  const rows: KeyValueRow[] = [];
  for (const rawLine of text.split("\n")) {
    const line = rawLine.endsWith("\r") ? rawLine.slice(0, -1) : rawLine;
    if (line.trim() === "") continue;
    let content = line.trimStart();
    const enabled = !content.startsWith(DISABLED_MARK);
    if (!enabled) content = content.slice(DISABLED_MARK.length);
    const colon = content.indexOf(":");
    const key = (colon < 0 ? content : content.slice(0, colon)).trim();
    const value = colon < 0 ? "" : content.slice(colon + 1).trim();
    const matchIndex = unmatched.findIndex((row) => row.key === key);
    const match = matchIndex < 0 ? undefined : unmatched.splice(matchIndex, 1)[0];
    rows.push({ id: match?.id ?? makeId(), key, value, description: match?.description ?? "", enabled });
  }
  return rows;
}
