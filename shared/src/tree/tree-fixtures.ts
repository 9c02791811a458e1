import type { ItemType } from "../schemas/fields";
import type { TreeItem } from "./item-tree";

/** A tree item for tests; ids stand in for real ones because the tree never checks their form. */
export function treeItem(id: string, type: ItemType, parentId: string | null, extra: Partial<TreeItem> = {}): TreeItem {
  return { id, type, parentId, sortKey: "a0", deleted: false, ...extra };
}

/** A collection `c` with the folder chain f1 > f2 > ... > f`depth` below it. */
export function folderChain(depth: number): TreeItem[] {
  const items = [treeItem("c", "collection", null)];
  for (let level = 1; level <= depth; level++) {
    items.push(treeItem(`f${level}`, "folder", level === 1 ? "c" : `f${level - 1}`));
  }
  return items;
}

export function byId(items: readonly TreeItem[]): Map<string, TreeItem> {
  return new Map(items.map((item) => [item.id, item]));
}
