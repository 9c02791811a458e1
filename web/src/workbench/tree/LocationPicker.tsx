import { ancestorsOf, compareSiblings, type WorkspaceItem } from "@velorn/shared";
import { ChevronDown, ChevronRight, Folder, Library } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";
import { joinClasses } from "../../design/join-classes";
import { useSyncSnapshot } from "../../sync/sync-registry";
import type { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { isContainer } from "./drop-rules";
import { isUndecryptable, itemName } from "./item-labels";
import { tabbableRow, treeKeyMove, type KeyedTreeRow } from "./tree-keys";
import { treeIndent } from "./TreeRow";

export interface LocationPickerProps {
  store: WorkspaceSyncEngine;
  value: string | null;
  onChange: (id: string) => void;
  disabled?: (id: string) => boolean;
  testId: string;
}

/** A tree of the readable collections and folders, for choosing where an item goes. */
export function LocationPicker({ store, value, onChange, disabled, testId }: LocationPickerProps) {
  const { items } = useSyncSnapshot(store);
  // The chosen place starts open, and so do the containers above it, so that it can be seen.
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set(value ? [value, ...ancestorsOf(items, value).map((item) => item.id)] : []));
  const containersUnder = (parentId: string | null) =>
    [...items.values()]
      .filter((item) => !item.deleted && item.parentId === parentId && isContainer(item) && !isUndecryptable(item))
      .sort(compareSiblings);
  const toggle = (id: string) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const tree = useRef<HTMLDivElement | null>(null);
  const [focused, setFocused] = useState<string | null>(null);

  // The rows shown, top to bottom, as the keyboard moves through them.
  const shownRows = (parentId: string | null): KeyedTreeRow[] =>
    containersUnder(parentId).flatMap((item) => {
      const expandable = containersUnder(item.id).length > 0;
      const row = { id: item.id, parentId, expandable, expanded: expandable && expanded.has(item.id) };
      return row.expanded ? [row, ...shownRows(item.id)] : [row];
    });
  const rows = shownRows(null);
  const tabbable = tabbableRow((id) => rows.some((row) => row.id === id), focused, value, rows[0]?.id ?? null);
  const focusRow = (id: string) => {
    setFocused(id);
    tree.current?.querySelector<HTMLElement>(`[data-testid="${testId}-${id}"]`)?.focus();
  };
  const keyDown = (event: KeyboardEvent, id: string) => {
    if (event.target !== event.currentTarget) return;
    const move = treeKeyMove(rows, id, event);
    if (!move || move.kind === "menu") return;
    event.preventDefault();
    if (move.kind === "focus") focusRow(move.id);
    else if (move.kind === "expand" || move.kind === "collapse") toggle(move.id);
    else if (!(disabled?.(move.id) ?? false)) onChange(move.id);
  };

  const render = (item: WorkspaceItem, depth: number) => {
    const children = containersUnder(item.id);
    const blocked = disabled?.(item.id) ?? false;
    const open = expanded.has(item.id);
    const choose = () => !blocked && onChange(item.id);
    return (
      <div key={item.id} role="none">
        <div
          role="treeitem"
          tabIndex={item.id === tabbable ? 0 : -1}
          aria-selected={item.id === value}
          aria-disabled={blocked || undefined}
          aria-expanded={children.length > 0 ? open : undefined}
          data-testid={`${testId}-${item.id}`}
          className={joinClasses("vn-picker__row", item.id === value && "vn-picker__row--selected", blocked && "vn-picker__row--blocked")}
          style={{ paddingLeft: treeIndent(depth) }}
          onClick={choose}
          onFocus={() => setFocused(item.id)}
          onKeyDown={(event) => keyDown(event, item.id)}
        >
          {children.length > 0 ? (
            <button
              type="button"
              className="vn-tree__chevron"
              aria-label={open ? "Collapse" : "Expand"}
              tabIndex={-1}
              onClick={(event) => {
                event.stopPropagation();
                toggle(item.id);
              }}
            >
              {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
            </button>
          ) : (
            <span className="vn-tree__chevron-space" />
          )}
          {item.type === "collection" ? <Library size={14} className="vn-tree__icon" /> : <Folder size={14} className="vn-tree__icon" />}
          <span className="vn-tree__name">{itemName(item)}</span>
        </div>
        {open && children.map((child) => render(child, depth + 1))}
      </div>
    );
  };

  const roots = containersUnder(null);
  return (
    <div ref={tree} className="vn-picker" role="tree" data-testid={testId}>
      {roots.length === 0 ? <div className="vn-picker__empty">No collections yet.</div> : roots.map((root) => render(root, 0))}
    </div>
  );
}
