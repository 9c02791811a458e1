import type { ItemType } from "../schemas/fields";

/** The fields of an item that placement and ordering look at. */
export interface TreeItem {
  id: string;
  type: ItemType;
  parentId: string | null;
  sortKey: string;
  deleted: boolean;
}

export interface ItemTreeNode<T extends TreeItem = TreeItem> {
  item: T;
  children: ItemTreeNode<T>[];
}

/** Sibling order: sort key, then id, both by character code so every device agrees. */
export function compareSiblings(a: Pick<TreeItem, "id" | "sortKey">, b: Pick<TreeItem, "id" | "sortKey">): number {
  if (a.sortKey !== b.sortKey) return a.sortKey < b.sortKey ? -1 : 1;
  if (a.id !== b.id) return a.id < b.id ? -1 : 1;
  return 0;
}

/** Items grouped by the id they name as parent (null for the root). */
export function groupByParent<T extends Pick<TreeItem, "parentId">>(items: Iterable<T>): Map<string | null, T[]> {
  const groups = new Map<string | null, T[]>();
  for (const item of items) {
    const group = groups.get(item.parentId);
    if (group) group.push(item);
    else groups.set(item.parentId, [item]);
  }
  return groups;
}

/**
 * The ordered forest of live items. Only what hangs from the root is built, so orphans, the subtrees
 * of deleted items and parent cycles drop out; each id is placed once, so even duplicated ids in bad
 * data cannot make the walk run forever.
 */
export function buildItemTree<T extends TreeItem>(items: readonly T[]): ItemTreeNode<T>[] {
  const groups = groupByParent(items.filter((item) => !item.deleted));
  const placed = new Set<string>();
  const childrenOf = (parentId: string | null): ItemTreeNode<T>[] =>
    (groups.get(parentId) ?? [])
      .filter((item) => !placed.has(item.id))
      .sort(compareSiblings)
      .map((item) => {
        placed.add(item.id);
        return { item, children: [] };
      });

  const roots = childrenOf(null);
  const pending = [...roots];
  for (let node = pending.pop(); node; node = pending.pop()) {
    node.children = childrenOf(node.item.id);
    pending.push(...node.children);
  }
  return roots;
}

/** The item's parent, grandparent and so on up to the root; stops at a missing parent or a repeated id. */
export function ancestorsOf<T extends TreeItem>(itemsById: Pick<ReadonlyMap<string, T>, "get">, id: string): T[] {
  const start = itemsById.get(id);
  if (!start) return [];
  const seen = new Set([id]);
  const ancestors: T[] = [];
  for (let parentId = start.parentId; parentId !== null && !seen.has(parentId); ) {
    const parent = itemsById.get(parentId);
    if (!parent) break;
    ancestors.push(parent);
    seen.add(parentId);
    parentId = parent.parentId;
  }
  return ancestors;
}

/** Every item whose parent chain leads to `id`, deleted ones included; each item is taken once. */
export function descendantsOf<T extends TreeItem>(items: readonly T[], id: string): T[] {
  const groups = groupByParent(items);
  const seen = new Set([id]);
  const descendants: T[] = [];
  const pending = [...(groups.get(id) ?? [])];
  for (let item = pending.pop(); item; item = pending.pop()) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    descendants.push(item);
    pending.push(...(groups.get(item.id) ?? []));
  }
  return descendants;
}
