// The keyboard of a tree: one row takes part in the tab order, the arrows move between rows and open
// or close them, Enter and Space act on the row, and the menu key opens the row's menu.

/** A row as the keyboard sees it, in the order shown. */
export interface KeyedTreeRow {
  id: string;
  parentId: string | null;
  expandable: boolean;
  expanded: boolean;
}

export type TreeKeyMove =
  | { kind: "focus"; id: string }
  | { kind: "expand"; id: string }
  | { kind: "collapse"; id: string }
  | { kind: "activate"; id: string }
  | { kind: "menu"; id: string };

export type TreeKeys = Pick<KeyboardEvent, "key" | "shiftKey" | "ctrlKey" | "altKey" | "metaKey">;

/** What a key pressed on row `currentId` does; null for keys the tree leaves alone. */
export function treeKeyMove(rows: readonly KeyedTreeRow[], currentId: string, keys: TreeKeys): TreeKeyMove | null {
  const index = rows.findIndex((row) => row.id === currentId);
  const row = rows[index];
  if (!row || keys.ctrlKey || keys.altKey || keys.metaKey) return null;
  const focus = (target: KeyedTreeRow | undefined): TreeKeyMove | null => (target ? { kind: "focus", id: target.id } : null);
  if (keys.key === "ContextMenu" || (keys.key === "F10" && keys.shiftKey)) return { kind: "menu", id: row.id };
  if (keys.shiftKey) return null;
  switch (keys.key) {
    case "ArrowDown":
      return focus(rows[index + 1]);
    case "ArrowUp":
      return focus(rows[index - 1]);
    case "Home":
      return focus(rows[0]);
    case "End":
      return focus(rows[rows.length - 1]);
    case "ArrowRight":
      if (row.expandable && !row.expanded) return { kind: "expand", id: row.id };
      return row.expanded && rows[index + 1]?.parentId === row.id ? focus(rows[index + 1]) : null;
    case "ArrowLeft":
      if (row.expandable && row.expanded) return { kind: "collapse", id: row.id };
      return focus(rows.find((each) => each.id === row.parentId));
    case "Enter":
    case " ":
      return { kind: "activate", id: row.id };
    default:
      return null;
  }
}

/** The row in the tab order: the one the keyboard was last on while it is shown, else the preferred one, else the first. */
export function tabbableRow(isShown: (id: string) => boolean, focused: string | null, preferred: string | null, first: string | null): string | null {
  if (focused !== null && isShown(focused)) return focused;
  if (preferred !== null && isShown(preferred)) return preferred;
  return first;
}
