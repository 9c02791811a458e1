import { useDraggable, useDroppable } from "@dnd-kit/core";
import type { ItemTreeNode, WorkspaceItem } from "@velorn/shared";
import { ChevronDown, ChevronRight, Folder, FolderOpen, Library, MoreHorizontal } from "lucide-react";
import { useState, type CSSProperties, type SyntheticEvent } from "react";
import { ContextMenu } from "../../design/ContextMenu";
import { DropdownMenu } from "../../design/DropdownMenu";
import { IconButton } from "../../design/IconButton";
import { joinClasses } from "../../design/join-classes";
import type { MenuEntry } from "../../design/menu-entries";
import { MethodBadge } from "../../design/MethodBadge";
import { isContainer, type DropZone } from "./drop-rules";
import { FavouriteStar } from "./FavouriteStar";
import { InlineRenameInput } from "./InlineRenameInput";
import { UNDECRYPTABLE_TITLE, isUndecryptable, itemName, requestMethod } from "./item-labels";

export const TREE_ROW_HEIGHT = 28;

const stop = (event: SyntheticEvent) => event.stopPropagation();
export const treeIndent = (depth: number) => 8 + 16 * depth;

export interface TreeRowProps {
  node: ItemTreeNode<WorkspaceItem>;
  depth: number;
  top: number;
  expanded: boolean;
  selected: boolean;
  renaming: boolean;
  canEdit: boolean;
  drop: { zone: DropZone; valid: boolean } | null;
  menu: MenuEntry[];
  onActivate: () => void;
  onToggle: () => void;
  onStartRename: () => void;
  onRename: (name: string) => void;
  onCancelRename: () => void;
}

export function TreeRow(props: TreeRowProps) {
  const { node, depth, top, expanded, selected, renaming, canEdit, drop, menu } = props;
  const { item } = node;
  const [menuOpen, setMenuOpen] = useState(false);
  const undecryptable = isUndecryptable(item);
  const container = isContainer(item);
  const hasChevron = container || node.children.length > 0;
  const name = itemName(item);
  const draggable = canEdit && !undecryptable && !renaming && item.type !== "example";
  const drag = useDraggable({ id: item.id, disabled: !draggable });
  const target = useDroppable({ id: item.id });
  const starrable = !undecryptable && (item.type === "request" || item.type === "collection");

  const style: CSSProperties = { top, height: TREE_ROW_HEIGHT, paddingLeft: treeIndent(depth) };
  const row = (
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
      tabIndex={selected ? 0 : -1}
      data-testid={`tree-${item.type}-${item.id}`}
      data-undecryptable={undecryptable ? "" : undefined}
      title={undecryptable ? UNDECRYPTABLE_TITLE : name}
      className={joinClasses(
        "vn-tree__row",
        selected && "vn-tree__row--selected",
        drag.isDragging && "vn-tree__row--dragging",
        menuOpen && "vn-tree__row--menu-open",
        drop?.valid && `vn-tree__row--drop-${drop.zone}`,
        undecryptable && "vn-tree__row--undecryptable",
      )}
      style={style}
      onClick={props.onActivate}
      onDoubleClick={() => !undecryptable && !container && canEdit && props.onStartRename()}
      onKeyDown={(event) => {
        if (event.key === "Enter") props.onActivate();
        else if (event.key === "F2" && !undecryptable && canEdit) props.onStartRename();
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
            props.onToggle();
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
        <InlineRenameInput initial={name} testId={`tree-rename-${item.id}`} onCommit={props.onRename} onCancel={props.onCancelRename} />
      ) : (
        <span className="vn-tree__name">{name}</span>
      )}
      {starrable && <FavouriteStar itemId={item.id} />}
      {menu.length > 0 && (
        // The menu's content is portalled, but its events still bubble through here: keep them from the row.
        <span className="vn-tree__menu-slot" onClick={stop} onDoubleClick={stop} onPointerDown={stop} onKeyDown={stop}>
          <DropdownMenu
            entries={menu}
            align="end"
            onOpenChange={setMenuOpen}
            // A rename the menu started must keep the focus it took.
            restoreFocus={false}
            trigger={
              <IconButton
                className="vn-tree__more"
                data-testid={`tree-menu-${item.id}`}
                label="More actions"
                // Named by its label; a tooltip per row would cost every row a popover of its own.
                tooltip={false}
                icon={<MoreHorizontal size={14} />}
              />
            }
          />
        </span>
      )}
    </div>
  );
  if (menu.length === 0) return row;
  return (
    <ContextMenu entries={menu} restoreFocus={false}>
      {row}
    </ContextMenu>
  );
}
