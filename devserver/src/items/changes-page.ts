import type { Db } from "../db/database";
import { toItemDto, type ItemRow } from "./item-rows";

/**
 * Characters of reply text one page may fill. Items run to millions of characters each, so a page of the
 * full count could outgrow the longest string the JavaScript engine can build, and every later pull of the
 * workspace would fail the same way; a page that stops early just says `hasMore` and the client asks again.
 */
export const PAGE_TEXT_BUDGET = 32 * 1024 * 1024;

// Room for an item's fields besides its payload (ids, sort key, dates and their keys) in the reply text.
const ITEM_FIELDS_ALLOWANCE = 1024;

export interface ChangesPage {
  items: ReturnType<typeof toItemDto>[];
  nextSince: number;
  hasMore: boolean;
}

/** The items changed after `since`, oldest first: at most `limit` of them and at most `textBudget` of text. */
export function readChangesPage(
  db: Db,
  workspace: { id: string; item_seq: number },
  since: number,
  limit: number,
  textBudget = PAGE_TEXT_BUDGET,
): ChangesPage {
  const rows = db
    .prepare("SELECT * FROM items WHERE workspace_id = ? AND seq > ? ORDER BY seq LIMIT ?")
    .iterate(workspace.id, since, limit + 1) as IterableIterator<ItemRow>;
  const items: ChangesPage["items"] = [];
  let text = 0;
  let hasMore = false;
  let nextSince = Math.min(since, workspace.item_seq);
  // Rows are read one at a time, so rows past the page are never loaded; the first item always fits, or a
  // single large item could never be pulled.
  for (const row of rows) {
    const size = (row.payload_json?.length ?? 0) + ITEM_FIELDS_ALLOWANCE;
    if (items.length === limit || (items.length > 0 && text + size > textBudget)) {
      hasMore = true;
      break;
    }
    items.push(toItemDto(row));
    text += size;
    // Sequence numbers are unique per workspace, so the last one of a page is always past `since`.
    nextSince = row.seq;
  }
  return { items, nextSince, hasMore };
}
