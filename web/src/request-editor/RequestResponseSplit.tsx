import { useRef } from "react";
import { useStore } from "zustand";
import { RegionBoundary } from "../design/RegionBoundary";
import { SplitPane } from "../design/SplitPane";
import { ItemVariableContext } from "../item-editors/ItemVariableContext";
import { responseStateStore } from "../requests/response-state";
import { ResponsePane } from "../response/ResponsePane";
import { useSettings } from "../settings/settings-store";
import { RequestEditor } from "./RequestEditor";

/** The id of the last send begun in the tab, or null before its first; it stays while the send's answer comes in. */
function useLastSendId(tabId: string): string | null {
  const sending = useStore(responseStateStore, (states) => {
    const state = states[tabId];
    return state?.status === "loading" ? state.requestId : null;
  });
  const last = useRef(sending);
  if (sending !== null) last.current = sending;
  return last.current;
}

/** The response pane, kept apart so that a send draws it again without the request beside it. */
function ResponseRegion({ itemId }: { itemId: string }) {
  // A response that could not be drawn leaves the next send's to draw afresh.
  const lastSend = useLastSendId(itemId);
  return (
    <RegionBoundary region="The response" resetKey={lastSend}>
      <ResponsePane itemId={itemId} />
    </RegionBoundary>
  );
}

/** The request above or beside its response, as the layout setting asks. */
export function RequestResponseSplit({ itemId }: { itemId: string }) {
  const layout = useSettings((settings) => settings.layout);
  const right = layout === "right";
  return (
    <SplitPane
      // Keyed by layout: each layout is its own split with its own remembered sizes.
      key={layout}
      id={right ? "workbench-main-right" : "workbench-main"}
      orientation={right ? "horizontal" : "vertical"}
      defaultSizes={[55, 45]}
      minSizes={right ? [320, 280] : [120, 120]}
      className="vn-request-split"
      first={
        <ItemVariableContext itemId={itemId}>
          <RequestEditor itemId={itemId} />
        </ItemVariableContext>
      }
      second={<ResponseRegion itemId={itemId} />}
    />
  );
}
