import { createContext, useContext } from "react";
import type { PlatformBridge } from "./platform-bridge";

export const BridgeContext = createContext<PlatformBridge | null>(null);

export function useBridge(): PlatformBridge {
  const bridge = useContext(BridgeContext);
  if (!bridge) throw new Error("useBridge must be used inside <BridgeContext.Provider>");
  return bridge;
}
