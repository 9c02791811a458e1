import { useCallback } from "react";
import { useToast } from "../design/Toast";
import { useBridge } from "../platform/bridge-context";
import { cancelRequest } from "./send-request";

/** Cancels the tab's send and says so: the response pane only goes back to its empty state. */
export function useCancelSend(tabId: string): () => void {
  const bridge = useBridge();
  const toast = useToast();
  return useCallback(() => {
    if (cancelRequest(bridge, tabId)) toast("Request cancelled");
  }, [bridge, tabId, toast]);
}
