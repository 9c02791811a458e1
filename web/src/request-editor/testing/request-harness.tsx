import { RequestPayload } from "@velorn/shared";
import { render } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import type { z } from "zod";
import { ToastProvider } from "../../design/Toast";
import { TooltipProvider } from "../../design/Tooltip";
import { BridgeContext } from "../../platform/bridge-context";
import { createDesktopBridge } from "../../platform/desktop-bridge";
import type { HostCapabilities } from "../../platform/host-capabilities";
import type { RequestUpdate } from "../panels/request-update";

export interface Harness {
  /** The request as the last edit left it. */
  current: () => RequestPayload;
}

/**
 * Renders a panel over a request held the way the editor holds its draft: every update lands in one
 * place, merged at the top level or worked out from the current request.
 */
export function renderOverRequest(
  initial: z.input<typeof RequestPayload>,
  panel: (request: RequestPayload, update: RequestUpdate) => ReactNode,
  capabilities: Partial<HostCapabilities> = {},
): Harness {
  let latest = RequestPayload.parse(initial);
  function Holder() {
    const [request, setRequest] = useState(latest);
    const update: RequestUpdate = (change) =>
      setRequest((current) => {
        latest = typeof change === "function" ? change(current) : { ...current, ...change };
        return latest;
      });
    return <>{panel(request, update)}</>;
  }
  const bridge = createDesktopBridge();
  render(
    <BridgeContext.Provider value={{ ...bridge, capabilities: { ...bridge.capabilities, ...capabilities } }}>
      <ToastProvider>
        <TooltipProvider>
          <Holder />
        </TooltipProvider>
      </ToastProvider>
    </BridgeContext.Provider>,
  );
  return { current: () => latest };
}
