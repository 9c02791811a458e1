import type { ItemTreeNode, WorkspaceItem } from "@velorn/shared";

export interface VisibleRow {
  node: ItemTreeNode<WorkspaceItem>;
  depth: number;
}

/** The rows shown, top to bottom: every node whose ancestors are all expanded. */
export function visibleRows(roots: readonly ItemTreeNode<WorkspaceItem>[], isExpanded: (id: string) => boolean): VisibleRow[] {
  const rows: VisibleRow[] = [];
  const pending: VisibleRow[] = roots.map((node) => ({ node, depth: 0 })).reverse();
  for (let row = pending.pop(); row; row = pending.pop()) {
    rows.push(row);
    if (row.node.children.length > 0 && isExpanded(row.node.item.id)) {
      for (let index = row.node.children.length - 1; index >= 0; index--) pending.push({ node: row.node.children[index]!, depth: row.depth + 1 });
    }
  }
  return rows;
}

/** Favourites first at the root, each group in tree order. */
export function orderRoots<T extends { item: { id: string } }>(roots: readonly T[], favourites: ReadonlySet<string>): T[] {
  return [...roots.filter((root) => favourites.has(root.item.id)), ...roots.filter((root) => !favourites.has(root.item.id))];
}
