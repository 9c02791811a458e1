import { useCallback } from "react";
import { useToast } from "../design/Toast";
import { useBridge } from "../platform/bridge-context";

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Opens an address in the system browser; the host may refuse it, which the user is told. */
export function useOpenLink(): (url: string) => void {
  const bridge = useBridge();
  const toast = useToast();
  return useCallback(
    (url: string) => {
      bridge.browser.open(url).catch((error: unknown) => toast(`Couldn't open the link: ${reasonOf(error)}`, "danger"));
    },
    [bridge, toast],
  );
}
