import { useDraggable, useDroppable } from "@dnd-kit/core";
import type { ItemTreeNode, WorkspaceItem } from "@velorn/shared";
import { ChevronDown, ChevronRight, Folder, FolderOpen, Library, MoreHorizontal } from "lucide-react";
import { memo, type CSSProperties, type SyntheticEvent } from "react";
import { IconButton } from "../../design/IconButton";
import { joinClasses } from "../../design/join-classes";
import { MethodBadge } from "../../design/MethodBadge";
import { isContainer, type DropZone } from "./drop-rules";
import { FavouriteStar } from "./FavouriteStar";
import { InlineRenameInput } from "./InlineRenameInput";
import { UNDECRYPTABLE_TITLE, isUndecryptable, itemName, requestMethod } from "./item-labels";

export const TREE_ROW_HEIGHT = 28;

const stop = (event: SyntheticEvent) => event.stopPropagation();
export const treeIndent = (depth: number) => 8 + 16 * depth;

/** What a row asks of its tree; the same object for every row and render, so unchanged rows stay as they are. */
export interface TreeRowHandlers {
  activate: (item: WorkspaceItem) => void;
  toggle: (id: string) => void;
  startRename: (id: string) => void;
  rename: (item: WorkspaceItem, name: string) => void;
  cancelRename: () => void;
}

export interface TreeRowProps {
  node: ItemTreeNode<WorkspaceItem>;
  depth: number;
  top: number;
  expanded: boolean;
  selected: boolean;
  /** The one row of the tree in the tab order. */
  tabbable: boolean;
  renaming: boolean;
  canEdit: boolean;
  drop: { zone: DropZone; valid: boolean } | null;
  /** Whether the row has a menu, and whether it is open. */
  hasMenu: boolean;
  menuOpen: boolean;
  /** No name tooltip: the tree's menu is open or a row is being dragged, and a tooltip would cover them. */
  quiet: boolean;
  handlers: TreeRowHandlers;
}

/** The attribute by which the tree's one menu finds the row it was opened on. */
export const ROW_ITEM_ATTRIBUTE = "data-item-id";

/**
 * The tree has one context menu for all its rows (a menu per row would make every row a dozen
 * components heavier); the row's button and the menu key open it as a right click just below would.
 */
export function openMenuBelow(element: Element) {
  const box = element.getBoundingClientRect();
  element.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left, clientY: box.bottom + 2 }));
}

export const TreeRow = memo(function TreeRow(props: TreeRowProps) {
  const { node, depth, top, expanded, selected, tabbable, renaming, canEdit, drop, hasMenu, menuOpen, quiet, handlers } = props;
  const { item } = node;
  const undecryptable = isUndecryptable(item);
  const container = isContainer(item);
  const hasChevron = container || node.children.length > 0;
  const name = itemName(item);
  const draggable = canEdit && !undecryptable && !renaming && item.type !== "example";
  const drag = useDraggable({ id: item.id, disabled: !draggable });
  const target = useDroppable({ id: item.id });
  const starrable = !undecryptable && (item.type === "request" || item.type === "collection");

  const style: CSSProperties = { top, height: TREE_ROW_HEIGHT, paddingLeft: treeIndent(depth) };
  return (
    <div
      ref={(element) => {
        drag.setNodeRef(element);
        target.setNodeRef(element);
      }}
      {...drag.attributes}
      {...drag.listeners}
      role="treeitem"
      aria-level={depth + 1}
      aria-selected={selected}
      aria-expanded={container ? expanded : undefined}
      aria-disabled={undecryptable && !container ? true : undefined}
      tabIndex={tabbable ? 0 : -1}
      data-testid={`tree-${item.type}-${item.id}`}
      {...{ [ROW_ITEM_ATTRIBUTE]: item.id }}
      data-undecryptable={undecryptable ? "" : undefined}
      title={quiet ? undefined : undecryptable ? UNDECRYPTABLE_TITLE : name}
      className={joinClasses(
        "vn-tree__row",
        selected && "vn-tree__row--selected",
        drag.isDragging && "vn-tree__row--dragging",
        menuOpen && "vn-tree__row--menu-open",
        drop?.valid && `vn-tree__row--drop-${drop.zone}`,
        undecryptable && "vn-tree__row--undecryptable",
      )}
      style={style}
      onClick={() => handlers.activate(item)}
      onDoubleClick={() => !undecryptable && !container && canEdit && handlers.startRename(item.id)}
      onKeyDown={(event) => {
        if (event.key === "Enter") handlers.activate(item);
        else if (event.key === "F2" && !undecryptable && canEdit) handlers.startRename(item.id);
        else return;
        event.preventDefault();
      }}
    >
      {hasChevron ? (
        <button
          type="button"
          className="vn-tree__chevron"
          data-testid={`tree-toggle-${item.id}`}
          aria-label={expanded ? "Collapse" : "Expand"}
          tabIndex={-1}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={(event) => {
            event.stopPropagation();
            handlers.toggle(item.id);
          }}
        >
          {expanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        </button>
      ) : (
        <span className="vn-tree__chevron-space" />
      )}
      {item.type === "request" && <MethodBadge method={requestMethod(item)} />}
      {item.type === "example" && <span className="vn-tree__example-badge">e.g.</span>}
      {item.type === "collection" && <Library size={14} className="vn-tree__icon" />}
      {item.type === "folder" && (expanded ? <FolderOpen size={14} className="vn-tree__icon" /> : <Folder size={14} className="vn-tree__icon" />)}
      {renaming ? (
        <InlineRenameInput
          initial={name}
          testId={`tree-rename-${item.id}`}
          onCommit={(next) => handlers.rename(item, next)}
          onCancel={handlers.cancelRename}
        />
      ) : (
        <span className="vn-tree__name">{name}</span>
      )}
      {starrable && <FavouriteStar itemId={item.id} inTree />}
      {hasMenu && (
        <span className="vn-tree__menu-slot" title="" onClick={stop} onDoubleClick={stop} onPointerDown={stop} onKeyDown={stop}>
          <IconButton
            className="vn-tree__more"
            data-testid={`tree-menu-${item.id}`}
            label="More actions"
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            // Named by its label; a tooltip per row would cost every row a popover of its own.
            tooltip={false}
            // The tree is one stop in the tab order; from the keyboard the menu key opens this menu.
            tabIndex={-1}
            icon={<MoreHorizontal size={14} />}
            onClick={(event) => {
              event.stopPropagation();
              openMenuBelow(event.currentTarget);
            }}
          />
        </span>
      )}
    </div>
  );
});
