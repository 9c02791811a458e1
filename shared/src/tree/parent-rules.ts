import type { ItemType } from "../schemas/fields";
import { ancestorsOf, groupByParent, type TreeItem } from "./item-tree";

/** The parent types each item type accepts; "root" stands for no parent. */
export const ALLOWED_PARENTS: Readonly<Record<ItemType, readonly (ItemType | "root")[]>> = {
  collection: ["root"],
  folder: ["collection", "folder"],
  request: ["collection", "folder"],
  example: ["request"],
  environment: ["root"],
};

/** Most folders on one chain below a collection (the collection itself does not count). */
export const MAX_FOLDER_DEPTH = 8;

export type ParentRefusal = "invalid_parent" | "cycle" | "max_depth";

/** What the sidebar tells the user when a move or drop is refused. */
export const MOVE_ERROR_MESSAGES: Readonly<Record<ParentRefusal, string>> = {
  invalid_parent: "This item can't be moved there.",
  cycle: "A folder can't be moved into itself.",
  max_depth: "Folders can be nested up to 8 levels.",
};

/** Folders among the item itself and its ancestors; 0 for an unknown id. */
export function folderDepthAt(itemsById: ReadonlyMap<string, TreeItem>, id: string): number {
  const item = itemsById.get(id);
  if (!item) return 0;
  return [item, ...ancestorsOf(itemsById, id)].filter((each) => each.type === "folder").length;
}

/** Folders on the deepest chain of live items below the item, not counting the item itself. */
export function folderDepthBelow(items: readonly TreeItem[], id: string): number {
  return deepestFolderChain(groupByParent(items.filter((item) => !item.deleted)), id);
}

function deepestFolderChain(liveChildren: ReadonlyMap<string | null, readonly TreeItem[]>, id: string): number {
  const visited = new Set([id]);
  const pending: { id: string; depth: number }[] = [{ id, depth: 0 }];
  let deepest = 0;
  for (let entry = pending.pop(); entry; entry = pending.pop()) {
    deepest = Math.max(deepest, entry.depth);
    for (const child of liveChildren.get(entry.id) ?? []) {
      if (visited.has(child.id)) continue;
      visited.add(child.id);
      pending.push({ id: child.id, depth: entry.depth + (child.type === "folder" ? 1 : 0) });
    }
  }
  return deepest;
}

export type ParentCheck = (item: Pick<TreeItem, "id" | "type">, newParentId: string | null) => ParentRefusal | null;

/**
 * The check of `validateParent` over one state of the tree, for any number of items: the lookups it
 * needs are made once, so checking every item of a large batch stays linear in the batch and the tree.
 */
export function parentCheckOver(items: readonly TreeItem[]): ParentCheck {
  const live = new Map<string, TreeItem>();
  for (const each of items) if (!each.deleted) live.set(each.id, each);
  let liveChildren: Map<string | null, TreeItem[]> | undefined;

  return (item, newParentId) => {
    const parent = newParentId === null ? null : live.get(newParentId);
    if (parent === undefined) return "invalid_parent";
    if (!ALLOWED_PARENTS[item.type].includes(parent ? parent.type : "root")) return "invalid_parent";
    if (parent === null) return null;

    if (parent.id === item.id || ancestorsOf(live, parent.id).some((ancestor) => ancestor.id === item.id)) {
      return "cycle";
    }
    if (item.type === "folder") {
      liveChildren ??= groupByParent(live.values());
      if (folderDepthAt(live, parent.id) + 1 + deepestFolderChain(liveChildren, item.id) > MAX_FOLDER_DEPTH) return "max_depth";
    }
    return null;
  };
}

/**
 * Whether `item` may stand under `newParentId` (null: the root). Answers null when allowed, else the
 * first rule it breaks. A new item is tested as a placeholder with an empty id.
 */
export function validateParent(
  items: readonly TreeItem[],
  item: Pick<TreeItem, "id" | "type">,
  newParentId: string | null,
): ParentRefusal | null {
  return parentCheckOver(items)(item, newParentId);
}
