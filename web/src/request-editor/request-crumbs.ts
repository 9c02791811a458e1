import type { WorkspaceItem } from "@velorn/shared";
import { isUndecryptable, itemName } from "../workbench/tree/item-labels";

/** The names of the item's ancestors, outermost first; an undecryptable one shows as an empty name. */
export function requestCrumbs(items: ReadonlyMap<string, WorkspaceItem>, itemId: string): string[] {
  const names: string[] = [];
  const seen = new Set([itemId]);
  let parentId = items.get(itemId)?.parentId ?? null;
  // A parent chain that loops (bad data from elsewhere) ends at the first id seen again.
  while (parentId !== null && !seen.has(parentId)) {
    const parent = items.get(parentId);
    if (!parent) break;
    seen.add(parentId);
    names.unshift(isUndecryptable(parent) ? "" : itemName(parent));
    parentId = parent.parentId;
  }
  return names;
}
