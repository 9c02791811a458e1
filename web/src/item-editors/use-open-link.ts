import { useCallback } from "react";
import { thrownMessage } from "@velorn/shared";
import { useToast } from "../design/Toast";
import { useBridge } from "../platform/bridge-context";

/** Opens an address in the system browser; the host may refuse it, which the user is told. */
export function useOpenLink(): (url: string) => void {
  const bridge = useBridge();
  const toast = useToast();
  return useCallback(
    (url: string) => {
      bridge.browser.open(url).catch((error: unknown) => toast(`Couldn't open the link: ${thrownMessage(error)}`, "danger"));
    },
    [bridge, toast],
  );
}
