import { groupByParent } from "../tree/item-tree";

export interface OrderedItem {
  id: string;
  parentId: string | null;
  sortKey: string;
}

/** Siblings by sort key in plain character order; the sort is stable, so equal keys keep list order. */
export function bySortKey(a: OrderedItem, b: OrderedItem): number {
  if (a.sortKey === b.sortKey) return 0;
  return a.sortKey < b.sortKey ? -1 : 1;
}

/** Groups items by parent once, each group in sibling order, for walks that visit many parents. */
export function orderedChildren<T extends OrderedItem>(items: readonly T[]): Map<string | null, T[]> {
  const groups = groupByParent(items);
  for (const group of groups.values()) group.sort(bySortKey);
  return groups;
}

/**
 * The start items, each followed by what lies below it, depth first in the order `childrenOf` gives.
 * Each id is taken once, so a parent cycle or a repeated id in the data cannot loop.
 */
export function depthFirst<T extends { id: string }>(starts: readonly T[], childrenOf: (item: T) => readonly T[]): T[] {
  const result: T[] = [];
  const seen = new Set<string>();
  const pending = [...starts].reverse();
  for (let item = pending.pop(); item; item = pending.pop()) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    result.push(item);
    const children = childrenOf(item);
    for (let index = children.length - 1; index >= 0; index--) pending.push(children[index]!);
  }
  return result;
}

/** The item followed by its descendants, each group of children in sibling order; empty for an unknown id. */
export function collectSubtree<T extends OrderedItem>(items: readonly T[], id: string, groups = orderedChildren(items)): T[] {
  const root = items.find((item) => item.id === id);
  return root ? depthFirst([root], (item) => groups.get(item.id) ?? []) : [];
}
