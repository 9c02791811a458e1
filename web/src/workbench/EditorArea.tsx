import { FileText } from "lucide-react";
import { useStore } from "zustand";
import { EmptyState } from "../design/EmptyState";
import { MethodBadge } from "../design/MethodBadge";
import { useSyncSnapshot } from "../sync/sync-registry";
import { tabsStore } from "../workspace/tabs-store";
import { itemName, requestMethod } from "./tree/item-labels";
import { useWorkbench } from "./workbench-context";

/**
 * The editor side of the split. Until the request and collection editors take this place it names
 * the open tab, so that opening an item from the tree shows where it went.
 */
export function EditorArea() {
  const { workspace, store } = useWorkbench();
  const { items } = useSyncSnapshot(store);
  const active = useStore(tabsStore, (state) => state.byWorkspace[workspace.id]?.active ?? null);
  const item = active ? items.get(active) : undefined;
  if (!item) {
    return (
      <div className="vn-editor-area" data-testid="editor-area">
        <EmptyState icon={<FileText size={28} />} title="No request open" description="Open a request from the sidebar, or create one in a collection." />
      </div>
    );
  }
  return (
    <div className="vn-editor-area" data-testid="editor-area">
      <div className="vn-editor-area__title" data-testid="editor-area-title">
        {item.type === "request" && <MethodBadge method={requestMethod(item)} />}
        <span>{itemName(item)}</span>
      </div>
    </div>
  );
}
