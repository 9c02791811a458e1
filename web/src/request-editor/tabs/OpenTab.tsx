import { Box, Folder, Globe, Layers, Library, X } from "lucide-react";
import { useEffect, useRef, type KeyboardEvent, type MouseEvent, type Ref } from "react";
import { useStore } from "zustand";
import { ContextMenu } from "../../design/ContextMenu";
import { joinClasses } from "../../design/join-classes";
import { MethodBadge } from "../../design/MethodBadge";
import type { MenuEntry } from "../../design/menu-entries";
import { getCurrentDocument, isDocumentDirty } from "../../editor/editor-document";
import { useWorkbench } from "../../workbench/workbench-context";
import { isDraftId, tabsStore, type TabDocument } from "../../workspace/tabs-store";

export const tabName = (document: TabDocument) => ("name" in document && typeof document.name === "string" ? document.name : "");

export interface OpenTabProps {
  id: string;
  type: string;
  active: boolean;
  entries: MenuEntry[];
  onActivate: () => void;
  onClose: () => void;
}

/**
 * One tab of the strip. It follows only what it shows of its own document (name, method, dirty mark),
 * so a keystroke in the open editor redraws no tab, or just its own when its mark or name changes.
 */
export function OpenTab({ id, type, active, entries, onActivate, onClose }: OpenTabProps) {
  const { store } = useWorkbench();
  const name = useStore(tabsStore, () => {
    const document = getCurrentDocument(store, id);
    return document === undefined ? null : tabName(document);
  });
  const method = useStore(tabsStore, () => {
    const document = getCurrentDocument(store, id);
    return document !== undefined && "method" in document ? document.method : null;
  });
  const dirty = useStore(tabsStore, () => isDocumentDirty(store, id));
  if (name === null) return null;
  return (
    <ContextMenu entries={entries}>
      <TabButton id={id} name={name} method={method} type={type} active={active} dirty={dirty} onActivate={onActivate} onClose={onClose} />
    </ContextMenu>
  );
}

interface TabButtonProps {
  id: string;
  name: string;
  method: string | null;
  type: string;
  active: boolean;
  dirty: boolean;
  onActivate: () => void;
  onClose: () => void;
}

function TabIcon({ type, method }: { type: string; method: string | null }) {
  if (type === "request" && method !== null) return <MethodBadge method={method} fixedWidth={false} />;
  if (type === "collection") return <Library size={14} aria-hidden="true" />;
  if (type === "folder") return <Folder size={14} aria-hidden="true" />;
  if (type === "environment") return <Layers size={14} aria-hidden="true" />;
  if (type === "globals") return <Globe size={14} aria-hidden="true" />;
  if (type === "example") return <span className="vn-tab__example">e.g.</span>;
  return <Box size={14} aria-hidden="true" />;
}

function TabButton({ id, name, method, type, active, dirty, onActivate, onClose, ref: menuRef, ...menuTrigger }: TabButtonProps & { ref?: Ref<HTMLDivElement> }) {
  const element = useRef<HTMLDivElement | null>(null);
  // However many tabs are open, the active one is in view: a new tab, a shortcut or a link may pick it.
  useEffect(() => {
    if (active) element.current?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [active]);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && event.target === event.currentTarget) onActivate();
  };
  const onMouseDown = (event: MouseEvent) => {
    if (event.button === 1) {
      event.preventDefault();
      onClose();
    }
  };
  return (
    <div
      {...menuTrigger}
      ref={(node) => {
        element.current = node;
        if (typeof menuRef === "function") menuRef(node);
        else if (menuRef) menuRef.current = node;
      }}
      role="tab"
      tabIndex={0}
      aria-selected={active}
      data-testid={`tab-${id}`}
      data-dirty={dirty}
      title={name}
      className={joinClasses("vn-tab", active && "vn-tab--active", dirty && "vn-tab--dirty")}
      onClick={onActivate}
      onKeyDown={onKeyDown}
      onMouseDown={onMouseDown}
    >
      <TabIcon type={type} method={method} />
      <span className={joinClasses("vn-tab__name", isDraftId(id) && "vn-tab__name--draft")}>{name}</span>
      <button
        type="button"
        className="vn-tab__close"
        aria-label={`Close ${name}`}
        data-testid={`tab-close-${id}`}
        onClick={(event) => {
          event.stopPropagation();
          onClose();
        }}
      >
        <span className="vn-tab__dot" aria-hidden="true" />
        <X size={12} className="vn-tab__x" aria-hidden="true" />
      </button>
    </div>
  );
}
