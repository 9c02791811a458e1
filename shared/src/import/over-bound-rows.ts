import type { z } from "zod";
import { longerThan } from "../schemas/rows";

const ROW_TEXTS: ReadonlySet<PropertyKey> = new Set(["key", "value", "description"]);

interface OverBoundRow {
  list: readonly PropertyKey[];
  index: number;
  reason: string;
}

/** The rows a validator found over a text bound (issues at `<list>.<index>.key|value|description`), first issue of each. */
function overBoundRows(error: z.ZodError): OverBoundRow[] {
  const found: OverBoundRow[] = [];
  for (const issue of error.issues) {
    const { path } = issue;
    const index = path[path.length - 2];
    const field = path[path.length - 1];
    if (issue.code !== "too_big" || typeof issue.maximum !== "number" || typeof index !== "number" || !ROW_TEXTS.has(field!)) continue;
    const list = path.slice(0, -2);
    if (found.some((row) => row.index === index && row.list.join(".") === list.join("."))) continue;
    found.push({ list, index, reason: longerThan(String(field), issue.maximum) });
  }
  return found;
}

function listAt(payload: unknown, path: readonly PropertyKey[]): unknown[] | undefined {
  let at: unknown = payload;
  for (const part of path) at = typeof at === "object" && at !== null ? (at as Record<PropertyKey, unknown>)[part] : undefined;
  return Array.isArray(at) ? at : undefined;
}

export interface RowsKeptParse {
  result: z.ZodSafeParseResult<unknown>;
  /** What was left out and why, one sentence per row, in the order of the document. */
  leftOut: string[];
}

/**
 * Reads an imported payload; rows whose key, value or description is over its bound are left out,
 * each said so, and the payload with the rest is read again. A file from elsewhere may hold what no
 * editor here can, and one such row is no reason to lose the item it is in.
 */
export function parseKeepingRows(schema: z.ZodType, payload: unknown, itemName: string): RowsKeptParse {
  const first = schema.safeParse(payload);
  const rows = first.success ? [] : overBoundRows(first.error);
  if (rows.length === 0) return { result: first, leftOut: [] };
  const kept = structuredClone(payload);
  // From the last row back, so that the rows still to remove keep their places.
  for (const { list, index } of [...rows].sort((a, b) => b.index - a.index)) listAt(kept, list)?.splice(index, 1);
  const leftOut = rows.map(({ list, index, reason }) => `Left out row ${index + 1} of ${list.map(String).join(".")} in "${itemName}": its ${reason}.`);
  return { result: schema.safeParse(kept), leftOut };
}
