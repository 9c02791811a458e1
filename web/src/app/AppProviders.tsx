import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { ToastProvider } from "../design/Toast";
import { TooltipProvider } from "../design/Tooltip";
import { BridgeContext } from "../platform/bridge-context";
import type { PlatformBridge } from "../platform/platform-bridge";
import { ThemeProvider } from "../settings/ThemeProvider";

export interface AppProvidersProps {
  bridge: PlatformBridge;
  queryClient: QueryClient;
  children: ReactNode;
}

export function AppProviders({ bridge, queryClient, children }: AppProvidersProps) {
  return (
    <BridgeContext.Provider value={bridge}>
      <QueryClientProvider client={queryClient}>
        <ThemeProvider>
          <TooltipProvider>
            <ToastProvider>{children}</ToastProvider>
          </TooltipProvider>
        </ThemeProvider>
      </QueryClientProvider>
    </BridgeContext.Provider>
  );
}
