import { ancestorsOf, compareSiblings, type WorkspaceItem } from "@velorn/shared";
import { ChevronDown, ChevronRight, Folder, Library } from "lucide-react";
import { useState } from "react";
import { joinClasses } from "../../design/join-classes";
import { useSyncSnapshot } from "../../sync/sync-registry";
import type { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { isContainer } from "./drop-rules";
import { isUndecryptable, itemName } from "./item-labels";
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

  const render = (item: WorkspaceItem, depth: number) => {
    const children = containersUnder(item.id);
    const blocked = disabled?.(item.id) ?? false;
    const open = expanded.has(item.id);
    const choose = () => !blocked && onChange(item.id);
    return (
      <div key={item.id} role="none">
        <div
          role="treeitem"
          tabIndex={0}
          aria-selected={item.id === value}
          aria-disabled={blocked || undefined}
          aria-expanded={children.length > 0 ? open : undefined}
          data-testid={`${testId}-${item.id}`}
          className={joinClasses("vn-picker__row", item.id === value && "vn-picker__row--selected", blocked && "vn-picker__row--blocked")}
          style={{ paddingLeft: treeIndent(depth) }}
          onClick={choose}
          onKeyDown={(event) => event.key === "Enter" && choose()}
        >
          {children.length > 0 ? (
            <button
              type="button"
              className="vn-tree__chevron"
              aria-label={open ? "Collapse" : "Expand"}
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
    <div className="vn-picker" role="tree" data-testid={testId}>
      {roots.length === 0 ? <div className="vn-picker__empty">No collections yet.</div> : roots.map((root) => render(root, 0))}
    </div>
  );
}
