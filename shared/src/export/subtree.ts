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
 * The item followed by its descendants, depth first, each group of children in sibling order; empty
 * when the id is not in the list. Each item is taken once, so a parent cycle in the data cannot loop.
 */
export function collectSubtree<T extends OrderedItem>(items: readonly T[], id: string, groups = orderedChildren(items)): T[] {
  const root = items.find((item) => item.id === id);
  if (!root) return [];
  const result: T[] = [];
  const seen = new Set<string>();
  const pending: T[] = [root];
  for (let item = pending.pop(); item; item = pending.pop()) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    result.push(item);
    const children = groups.get(item.id) ?? [];
    for (let index = children.length - 1; index >= 0; index--) pending.push(children[index]!);
  }
  return result;
}
