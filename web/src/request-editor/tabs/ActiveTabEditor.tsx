import { FileText } from "lucide-react";
import { useStore } from "zustand";
import { EmptyState } from "../../design/EmptyState";
import { RegionBoundary } from "../../design/RegionBoundary";
import { getCurrentDocument } from "../../editor/editor-document";
import { ItemEditor } from "../../item-editors/ItemEditor";
import { shortcutLabel } from "../../settings/shortcuts";
import { useSyncSnapshot } from "../../sync/sync-registry";
import { useWorkbench } from "../../workbench/workbench-context";
import { isGlobalsId } from "../../workspace/environment-store";
import { isDraftId, tabsStore } from "../../workspace/tabs-store";
import { RequestResponseSplit } from "../RequestResponseSplit";

/** The editor under the tab strip: the active tab's own, mounted afresh for every tab. */
export function ActiveTabEditor({ onClose }: { onClose: (id: string) => void }) {
  const { workspace, userId, store } = useWorkbench();
  const { items } = useSyncSnapshot(store);
  const strip = useStore(tabsStore, (state) => state.byWorkspace[workspace.id]);
  const active = strip?.userId === userId ? strip.active : null;
  // Whether the active tab has a document, not the document itself: a draft tab's editor appears once
  // its draft is there, and an edit redraws the editor alone.
  useStore(tabsStore, () => active !== null && getCurrentDocument(store, active) !== undefined);
  const item = active && !isDraftId(active) ? items.get(active) : undefined;
  const kind = active === null ? null : isDraftId(active) ? "request" : isGlobalsId(active) ? "globals" : item?.type;

  if (active !== null && kind !== undefined && kind !== null && getCurrentDocument(store, active)) {
    // A tab that fails to draw leaves the strip, the sidebar and the other tabs' unsaved work alone.
    return (
      <div className="vn-editor-area" data-testid="editor-area">
        <RegionBoundary key={active} region="This tab" action={{ label: "Close this tab", run: () => onClose(active), testId: "region-close-tab" }}>
          {kind === "request" ? <RequestResponseSplit itemId={active} /> : <ItemEditor tabId={active} kind={kind} />}
        </RegionBoundary>
      </div>
    );
  }
  return (
    <div className="vn-editor-area" data-testid="editor-area">
      <EmptyState
        icon={<FileText size={28} />}
        title="No request open"
        description={`Open a request from the sidebar, or press ${shortcutLabel(["Mod", "T"])} for a new one.`}
        testId="workbench-empty"
      />
    </div>
  );
}
