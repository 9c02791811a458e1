import { DndContext, PointerSensor, pointerWithin, useSensor, useSensors, type DragMoveEvent, type DroppableContainer } from "@dnd-kit/core";
import { MOVE_ERROR_MESSAGES, ancestorsOf, descendantsOf, type WorkspaceItem } from "@velorn/shared";
import { ChevronRight, Download, Library, Plus, RefreshCw } from "lucide-react";
import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent as ReactFocusEvent,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from "react";
import { useStore } from "zustand";
import { Button } from "../../design/Button";
import { ConfirmDialog } from "../../design/ConfirmDialog";
import { ContextMenu } from "../../design/ContextMenu";
import { EmptyState } from "../../design/EmptyState";
import { IconButton } from "../../design/IconButton";
import { joinClasses } from "../../design/join-classes";
import { Skeleton } from "../../design/Skeleton";
import { useScrolledView } from "../../design/use-scrolled-view";
import { useToast } from "../../design/Toast";
import { curlCommandForItem } from "../../requests/curl-for-item";
import { dialogActions } from "../../settings/dialogs-store";
import { useShortcuts } from "../../settings/use-shortcuts";
import { itemOnServer } from "../../sync/item-on-server";
import { useSyncSnapshot } from "../../sync/sync-registry";
import { favouritesActions, favouritesStore } from "../../workspace/favourites-store";
import { buildWebItemLink } from "../../workspace/app-item-link";
import { tabActions, tabsStore } from "../../workspace/tabs-store";
import { useWorkbench } from "../workbench-context";
import { DRAG_ACTIVATION_PX, DRAG_EXPAND_DELAY_MS, dropZoneAt, isContainer, planDrop, type DropZone } from "./drop-rules";
import { orderRoots, visibleRows } from "./flatten-tree";
import { urlFocusMark } from "../../request-editor/url-focus-mark";
import { renameSavedItem } from "../../editor/editor-document";
import { InlineRenameInput } from "./InlineRenameInput";
import { itemName } from "./item-labels";
import { hasRowMenu, rowMenuEntries } from "./row-menu";
import { ROW_ITEM_ATTRIBUTE, TREE_ROW_HEIGHT, TreeRow, openMenuBelow, treeIndent, type TreeRowHandlers } from "./TreeRow";
import { tabbableRow, treeKeyMove } from "./tree-keys";
import { CANT_DUPLICATE, runTreeAction } from "./tree-action";
import { useTreeExpansion } from "./use-tree-expansion";
import "./tree.css";

const DELETE_TITLES: Record<WorkspaceItem["type"], string> = {
  collection: "Delete collection?",
  folder: "Delete folder?",
  request: "Delete request?",
  example: "Delete example?",
  environment: "Delete environment?",
};

/** Rows drawn beyond the visible ones, so that scrolling a little shows no blank. */
const OVERSCAN_ROWS = 12;

interface DropState {
  overId: string;
  zone: DropZone;
  valid: boolean;
}

export function CollectionsTree() {
  const { workspace, store, userId, canEditItems, appVersion } = useWorkbench();
  const toast = useToast();
  const snapshot = useSyncSnapshot(store);
  const favourites = useStore(favouritesStore, (state) => state.ids);
  const activeTab = useStore(tabsStore, (state) => state.byWorkspace[workspace.id]?.active ?? null);
  const expansion = useTreeExpansion(workspace.id);
  const [naming, setNaming] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<WorkspaceItem | null>(null);
  const [drop, setDrop] = useState<DropState | null>(null);
  const [dragging, setDragging] = useState(false);
  /** The row whose menu is open (or opening). */
  const [menuItemId, setMenuItemId] = useState<string | null>(null);
  const lastClicked = useRef<string | null>(null);
  /** The row the keyboard is on, and whether it should take the focus once it is drawn. */
  const [focusedRow, setFocusedRow] = useState<string | null>(null);
  const focusWhenDrawn = useRef(false);
  // Rows focused from the keyboard show the ring even after a click: the browser's own rule for a
  // visible focus leaves out focus that code moves after a pointer press.
  const [keyboardFocus, setKeyboardFocus] = useState(false);
  const expandTimer = useRef<{ id: string; timer: ReturnType<typeof setTimeout> } | null>(null);

  const items = snapshot.items;
  const roots = useMemo(() => orderRoots(store.tree(), favourites), [store, items, favourites]);
  const rows = useMemo(() => visibleRows(roots, (id) => expansion.expanded.has(id)), [roots, expansion.expanded]);

  // Opening an item anywhere (a tab, a link) shows it in the tree, once: folders the user closes
  // afterwards stay closed through later edits. Tabs come back before the items load, so a tab whose
  // item is not there yet is shown when it arrives.
  const revealedTab = useRef<string | null>(null);
  useEffect(() => {
    if (!activeTab) revealedTab.current = null;
    if (!activeTab || revealedTab.current === activeTab || !items.has(activeTab)) return;
    revealedTab.current = activeTab;
    const seen = new Set<string>();
    const chain = ancestorsOf(items, activeTab).filter((each) => !seen.has(each.id) && seen.add(each.id));
    if (chain.length > 0) expansion.expand(chain.map((each) => each.id));
  }, [activeTab, items]);

  const open = (item: WorkspaceItem) => tabActions.open(userId, workspace.id, item.id);
  const copy = (text: string, what: string) =>
    navigator.clipboard.writeText(text).then(
      () => toast(`${what} copied`, "success"),
      () => toast("Couldn't copy to the clipboard", "danger"),
    );
  const duplicate = (id: string) => {
    const copyOf = runTreeAction(toast, "Couldn't duplicate the item", () => store.duplicate(id));
    if (copyOf === null) toast(CANT_DUPLICATE, "warning");
    if (!copyOf) return;
    lastClicked.current = copyOf.id;
    if (copyOf.type === "request") open(copyOf);
  };
  const rename = (item: WorkspaceItem, name: string) => {
    endRename();
    runTreeAction(toast, "Couldn't rename the item", () => renameSavedItem(store, item.id, name));
  };

  const menuFor = (item: WorkspaceItem) =>
    rowMenuEntries(item, canEditItems, favourites.has(item.id), {
      addRequest: () => {
        const created = runTreeAction(toast, "Couldn't create the request", () => store.createRequest(item.id, { name: "New Request" }));
        if (!created) return;
        // A new request is there to be typed into: its editor starts in the URL field.
        urlFocusMark.set(created.id);
        expansion.expand([item.id]);
        open(created);
      },
      addFolder: () => {
        const created = runTreeAction(toast, "Couldn't create the folder", () => store.createFolder(item.id));
        if (created === null) return toast(MOVE_ERROR_MESSAGES.max_depth, "warning");
        if (!created) return;
        expansion.expand([item.id]);
        setRenaming(created.id);
      },
      rename: () => setRenaming(item.id),
      duplicate: () => duplicate(item.id),
      move: () => dialogActions.openMove(item.id),
      copyLink: () => void copy(buildWebItemLink(API_BASE_URL, { workspaceId: workspace.id, itemId: item.id }), "Link"),
      copyUrl: () => {
        const url = item.payload && "url" in item.payload ? String(item.payload.url) : "";
        void copy(url, "URL");
      },
      copyId: () => void copy(item.id, "Request ID"),
      copyCurl: () => {
        const curl = curlCommandForItem(store, item.id, appVersion);
        if (curl.ok) void copy(curl.command, "cURL command");
        else toast(curl.message, "danger");
      },
      collapseAll: () => expansion.collapse([item.id, ...descendantsOf([...items.values()], item.id).map((each) => each.id)]),
      toggleFavourite: () => void favouritesActions.toggle(item.id, () => itemOnServer(store, item.id)),
      export: () => dialogActions.openExport({ kind: "collection", itemId: item.id }),
      remove: () => setDeleting(item),
    });

  useShortcuts(
    canEditItems
      ? {
          duplicate: () => {
            const id = lastClicked.current ?? activeTab;
            if (id && items.has(id)) duplicate(id);
          },
        }
      : {},
  );

  const activate = (item: WorkspaceItem) => {
    lastClicked.current = item.id;
    if (item.decodeError !== undefined) {
      if (isContainer(item)) expansion.toggle(item.id);
      return;
    }
    open(item);
    if (isContainer(item) && !expansion.isExpanded(item.id)) expansion.expand([item.id]);
  };

  // Rows get one unchanging set of handlers that reach this render's state through a ref.
  const latest = useRef<TreeRowHandlers>(null!);
  latest.current = {
    activate,
    toggle: (id) => expansion.toggle(id),
    startRename: (id) => setRenaming(id),
    rename,
    cancelRename: endRename,
  };
  const rowHandlers = useMemo<TreeRowHandlers>(
    () => ({
      activate: (item) => latest.current.activate(item),
      toggle: (id) => latest.current.toggle(id),
      startRename: (id) => latest.current.startRename(id),
      rename: (item, name) => latest.current.rename(item, name),
      cancelRename: () => latest.current.cancelRename(),
    }),
    [],
  );

  const menuItem = menuItemId ? items.get(menuItemId) : undefined;
  const menuEntries = menuItem ? menuFor(menuItem) : [];
  // A right click (or the row's "More actions" button) on a row with a menu opens it; elsewhere nothing does.
  const pickMenuRow = (event: ReactMouseEvent) => {
    const id = (event.target as Element).closest(`[${ROW_ITEM_ATTRIBUTE}]`)?.getAttribute(ROW_ITEM_ATTRIBUTE);
    const item = id ? items.get(id) : undefined;
    if (!item || !hasRowMenu(item, canEditItems)) return event.preventDefault();
    setMenuItemId(item.id);
  };

  // Drag and drop.
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DRAG_ACTIVATION_PX } }));
  const cancelExpandTimer = () => {
    if (expandTimer.current) clearTimeout(expandTimer.current.timer);
    expandTimer.current = null;
  };
  const endDrag = () => {
    cancelExpandTimer();
    setDrop(null);
    setDragging(false);
  };
  const dragMove = (event: DragMoveEvent) => {
    // The event's `over` is the row the pointer was over before this move (the library settles the
    // new one after it), and a pointer resting on the row it has just reached sends no further move:
    // this move's own collision names the row under the pointer.
    const hit = event.collisions?.[0];
    const over = (hit?.data?.droppableContainer as DroppableContainer | undefined)?.rect.current ? { id: hit!.id, rect: (hit!.data!.droppableContainer as DroppableContainer).rect.current! } : null;
    const target = over ? items.get(String(over.id)) : undefined;
    if (!over || !target) {
      cancelExpandTimer();
      if (drop) setDrop(null);
      return;
    }
    const pointerY = (event.activatorEvent as PointerEvent).clientY + event.delta.y;
    const zone = dropZoneAt(target, pointerY - over.rect.top, over.rect.height);
    const valid = planDrop([...items.values()], String(event.active.id), target.id, zone) !== null;
    if (!drop || drop.overId !== target.id || drop.zone !== zone || drop.valid !== valid) setDrop({ overId: target.id, zone, valid });
    const wantsExpand = zone === "inside" && isContainer(target) && !expansion.isExpanded(target.id);
    if (!wantsExpand) return cancelExpandTimer();
    if (expandTimer.current?.id === target.id) return;
    cancelExpandTimer();
    expandTimer.current = { id: target.id, timer: setTimeout(() => expansion.expand([target.id]), DRAG_EXPAND_DELAY_MS) };
  };
  const dragEnd = (draggedId: string) => {
    const state = drop;
    endDrag();
    if (!state) return;
    const plan = planDrop([...items.values()], draggedId, state.overId, state.zone);
    if (!plan) return;
    const refusal = runTreeAction(toast, "Couldn't move the item", () => store.move(draggedId, plan.parentId, plan.beforeId));
    if (refusal === undefined) return;
    if (refusal) toast(MOVE_ERROR_MESSAGES[refusal], "warning");
    else if (plan.parentId) expansion.expand([plan.parentId]);
  };

  // Only the rows in view are drawn: a workspace may hold tens of thousands of items.
  const { scroller, view, setView, onScroll } = useScrolledView();
  const offset = naming ? TREE_ROW_HEIGHT : 0;
  const first = Math.max(0, Math.floor((view.top - offset) / TREE_ROW_HEIGHT) - OVERSCAN_ROWS);
  const last = Math.min(rows.length, Math.ceil((view.top + view.height) / TREE_ROW_HEIGHT) + OVERSCAN_ROWS);

  const empty = snapshot.loaded && rows.length === 0 && !naming;

  // The keyboard: one row in the tab order, the arrows move between rows, drawing them as they come into view.
  const rowIndex = useMemo(() => new Map(rows.map((row, index) => [row.node.item.id, index])), [rows]);
  const tabbable = tabbableRow((id) => rowIndex.has(id), focusedRow, activeTab, rows[0]?.node.item.id ?? null);
  const rowElement = (id: string) => scroller.current?.querySelector<HTMLElement>(`[${ROW_ITEM_ATTRIBUTE}="${id}"]`) ?? null;
  const focusRow = (id: string) => {
    setFocusedRow(id);
    focusWhenDrawn.current = true;
    const index = rowIndex.get(id);
    const element = scroller.current;
    if (index === undefined || !element || element.clientHeight === 0) return;
    const top = offset + index * TREE_ROW_HEIGHT;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (top + TREE_ROW_HEIGHT > element.scrollTop + element.clientHeight) element.scrollTop = top + TREE_ROW_HEIGHT - element.clientHeight;
    setView({ top: element.scrollTop, height: element.clientHeight });
  };
  useLayoutEffect(() => {
    if (!focusWhenDrawn.current || !focusedRow) return;
    const row = rowElement(focusedRow);
    if (!row) return;
    focusWhenDrawn.current = false;
    row.focus();
  });
  // The name field goes with the rename: ended from the keyboard (Enter, Escape), its row takes the
  // focus back; ended by a click elsewhere, the focus stays where the click put it.
  function endRename() {
    const id = renaming;
    const byKeyboard = scroller.current?.contains(document.activeElement) === true;
    setRenaming(null);
    if (id && byKeyboard) focusRow(id);
  }
  const treeKeyDown = (event: ReactKeyboardEvent) => {
    setKeyboardFocus(true);
    const target = event.target as HTMLElement;
    const id = target.getAttribute(ROW_ITEM_ATTRIBUTE);
    if (event.defaultPrevented || !id || target.getAttribute("role") !== "treeitem") return;
    const keyed = rows.map(({ node }) => ({
      id: node.item.id,
      parentId: node.item.parentId,
      expandable: isContainer(node.item) || node.children.length > 0,
      expanded: expansion.expanded.has(node.item.id),
    }));
    const move = treeKeyMove(keyed, id, event);
    const item = move ? items.get(move.id) : undefined;
    if (!move || !item) return;
    event.preventDefault();
    if (move.kind === "focus") focusRow(move.id);
    else if (move.kind === "expand") expansion.expand([move.id]);
    else if (move.kind === "collapse") expansion.collapse([move.id]);
    else if (move.kind === "activate") activate(item);
    else openMenuBelow(target);
  };
  const rowFocused = (event: ReactFocusEvent) => {
    const id = (event.target as Element).getAttribute(ROW_ITEM_ATTRIBUTE);
    if (id && (event.target as Element).getAttribute("role") === "treeitem") setFocusedRow(id);
  };
  // A menu closed without opening anything else hands the focus back to its row.
  const menuClosed = () => {
    if (document.activeElement === document.body && focusedRow) rowElement(focusedRow)?.focus();
  };

  return (
    <div className="vn-sidebar-panel">
      <div className="vn-sidebar-panel__header">
        <span>Collections</span>
        <span className="vn-sidebar-panel__actions">
          {canEditItems && (
            <>
              <IconButton label="New collection" data-testid="collections-new" icon={<Plus size={14} />} onClick={() => setNaming(true)} />
              <IconButton label="Import" data-testid="collections-import" icon={<Download size={14} />} onClick={() => dialogActions.openImport()} />
            </>
          )}
          <IconButton
            label="Refresh"
            data-testid="collections-refresh"
            icon={<RefreshCw size={14} />}
            onClick={() => void store.pull().catch(() => undefined)}
          />
        </span>
      </div>
      <DndContext
        sensors={sensors}
        collisionDetection={pointerWithin}
        onDragStart={() => setDragging(true)}
        onDragMove={dragMove}
        onDragEnd={(event) => dragEnd(String(event.active.id))}
        onDragCancel={endDrag}
      >
        <ContextMenu entries={menuEntries} restoreFocus={false} onClosed={menuClosed} onOpenChange={(isOpen) => !isOpen && setMenuItemId(null)}>
          <div
            ref={scroller}
            onContextMenu={pickMenuRow}
            onKeyDown={treeKeyDown}
            onPointerDown={() => setKeyboardFocus(false)}
            onFocus={rowFocused}
            className={joinClasses("vn-tree", drop && !drop.valid && "vn-tree--no-drop", keyboardFocus && "vn-tree--keyboard")}
            role="tree"
            aria-label="Collections tree"
            data-testid="collections-tree"
            onScroll={onScroll}
          >
            {naming && (
              <div className="vn-tree__row vn-tree__row--static" style={{ paddingLeft: treeIndent(0), height: TREE_ROW_HEIGHT }}>
                <span className="vn-tree__chevron-space">
                  <ChevronRight size={14} />
                </span>
                <Library size={14} className="vn-tree__icon" />
                <InlineRenameInput
                  initial="New Collection"
                  testId="collections-new-name"
                  commitUnchanged
                  onCommit={(name) => {
                    setNaming(false);
                    runTreeAction(toast, "Couldn't create the collection", () => store.createCollection(name));
                  }}
                  onCancel={() => setNaming(false)}
                />
              </div>
            )}
            {!snapshot.loaded &&
              Array.from({ length: 6 }, (_, index) => (
                <div key={index} className="vn-tree__skeleton">
                  <Skeleton width={`${60 + ((13 * index) % 35)}%`} />
                </div>
              ))}
            {empty && (
              <EmptyState
                testId="collections-empty"
                title="No collections yet"
                description="Create a collection to group your requests."
                action={
                  canEditItems && (
                    <Button size="sm" variant="primary" data-testid="collections-empty-create" onClick={() => setNaming(true)}>
                      Create collection
                    </Button>
                  )
                }
              />
            )}
            {snapshot.loaded && (
              <div className="vn-tree__rows" style={{ height: rows.length * TREE_ROW_HEIGHT }}>
                {rows.slice(first, last).map(({ node, depth }, index) => {
                  const item = node.item;
                  return (
                    <TreeRow
                      key={item.id}
                      node={node}
                      depth={depth}
                      top={(first + index) * TREE_ROW_HEIGHT}
                      expanded={expansion.expanded.has(item.id)}
                      selected={item.id === activeTab}
                      tabbable={item.id === tabbable}
                      renaming={renaming === item.id}
                      canEdit={canEditItems}
                      drop={drop?.overId === item.id ? drop : null}
                      hasMenu={hasRowMenu(item, canEditItems)}
                      menuOpen={menuItemId === item.id}
                      quiet={menuItemId !== null || dragging}
                      handlers={rowHandlers}
                    />
                  );
                })}
              </div>
            )}
          </div>
        </ContextMenu>
      </DndContext>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(next) => !next && setDeleting(null)}
        title={deleting ? DELETE_TITLES[deleting.type] : ""}
        message={deleting ? `“${itemName(deleting)}” and everything in it will be deleted for everyone in this workspace. This can't be undone.` : ""}
        confirmLabel="Delete"
        onConfirm={() => {
          if (deleting) runTreeAction(toast, "Couldn't delete the item", () => store.remove(deleting.id));
          setDeleting(null);
        }}
      />
    </div>
  );
}
