import { rowOverBound, type KeyValueRow } from "@velorn/shared";

const DISABLED_MARK = "//";

/** One "key:value" line per row that has a key or a value; disabled rows start with "//". */
export function formatBulkEdit(rows: readonly KeyValueRow[]): string {
  return rows
    .filter((row) => row.key !== "" || row.value !== "")
    .map((row) => `${row.enabled ? "" : DISABLED_MARK}${row.key}:${row.value}`)
    .join("\n");
}

export interface BulkEditRows {
  rows: KeyValueRow[];
  /** Why each line that no row can hold was left out, by its line number, in order. */
  refused: string[];
}

/**
 * Reads bulk-edit text back into rows. A row whose key was there before keeps its id and
 * description, so editing the text does not lose what only the table shows. A line over a row's
 * bounds (a paste, most likely) is left out and said so; the other lines still become rows.
 */
export function parseBulkEdit(text: string, previous: readonly KeyValueRow[], makeId: () => string): BulkEditRows {
  const unmatched = [...previous];
  const rows: KeyValueRow[] = [];
  const refused: string[] = [];
  text.split("\n").forEach((rawLine, index) => {
    const line = rawLine.endsWith("\r") ? rawLine.slice(0, -1) : rawLine;
    if (line.trim() === "") return;
    let content = line.trimStart();
    const enabled = !content.startsWith(DISABLED_MARK);
    if (!enabled) content = content.slice(DISABLED_MARK.length);
    const colon = content.indexOf(":");
    const key = (colon < 0 ? content : content.slice(0, colon)).trim();
    const value = colon < 0 ? "" : content.slice(colon + 1).trim();
    const over = rowOverBound({ key, value });
    if (over !== undefined) {
      refused.push(`Line ${index + 1} was left out: its ${over}.`);
      return;
    }
    const matchIndex = unmatched.findIndex((row) => row.key === key);
    const match = matchIndex < 0 ? undefined : unmatched.splice(matchIndex, 1)[0];
    rows.push({ id: match?.id ?? makeId(), key, value, description: match?.description ?? "", enabled });
  });
  return { rows, refused };
}
