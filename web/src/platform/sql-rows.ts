import type { SqlStatement } from "./sql-database";

/** Bound values per statement, well under the engine's own limit. */
export const MAX_SQL_PARAMS = 8000;
/** Characters of text per multi-row statement, so one call never carries an unbounded message. */
export const MAX_BATCH_TEXT = 8_388_608;
/** What a value that is not text counts for against the text bound. */
const NON_TEXT_WEIGHT = 8;

function textWeight(row: readonly unknown[]): number {
  let weight = 0;
  for (const value of row) weight += typeof value === "string" ? value.length : NON_TEXT_WEIGHT;
  return weight;
}

/**
 * Cuts rows into statements of at most max(1, floor(8000 / columns)) rows and at most 8,388,608
 * characters of text. A row that alone exceeds the text bound still gets a statement of its own.
 */
export function chunkRows<Row extends readonly unknown[]>(rows: readonly Row[], columns: number): Row[][] {
  const maxRows = Math.max(1, Math.floor(MAX_SQL_PARAMS / columns));
  const chunks: Row[][] = [];
  let current: Row[] = [];
  let currentText = 0;
  for (const row of rows) {
    const weight = textWeight(row);
    if (current.length > 0 && (current.length >= maxRows || currentText + weight > MAX_BATCH_TEXT)) {
      chunks.push(current);
      current = [];
      currentText = 0;
    }
    current.push(row);
    currentText += weight;
  }
  if (current.length > 0) chunks.push(current);
  return chunks;
}

function placeholderGroup(columns: number): string {
  return `(${Array.from({ length: columns }, () => "?").join(", ")})`;
}

/** The rows as few "<head> VALUES (...), (...)" statements as the bounds allow, to run one after another. */
export function insertStatements(head: string, columns: number, rows: readonly (readonly unknown[])[]): SqlStatement[] {
  const group = placeholderGroup(columns);
  return chunkRows(rows, columns).map((chunk) => ({ query: `${head} VALUES ${chunk.map(() => group).join(", ")}`, values: chunk.flat() }));
}
