import type { QueryClient } from "@tanstack/react-query";
import { HashRouter } from "react-router-dom";
import { RegionBoundary } from "../design/RegionBoundary";
import type { PlatformBridge } from "../platform/platform-bridge";
import { UpdateNotice } from "../updates/UpdateNotice";
import { UpdateScheduler } from "../updates/UpdateScheduler";
import { AppProviders } from "./AppProviders";
import { AppRoutes } from "./AppRoutes";
import { DeepLinkRouter } from "./DeepLinkRouter";
import { EncryptionNoticeWatcher } from "./EncryptionNoticeWatcher";
import { retryFailedScreenLoads } from "./lazy-screen";
import { LocalStoreFallbackBanner } from "./LocalStoreFallbackBanner";
import { LostWorkspaceQuestion } from "./LostWorkspaceQuestion";
import { SessionEndedWatcher } from "./SessionEndedWatcher";
import "./App.css";

export interface AppProps {
  bridge: PlatformBridge;
  queryClient: QueryClient;
}

/** Matches the current screen once one is in the document. */
export const APP_SCREEN_SELECTOR = ".vn-app-shell__screen > *";

// The host always serves the page shell, so the route lives in the URL fragment.
export function App({ bridge, queryClient }: AppProps) {
  return (
    <AppProviders bridge={bridge} queryClient={queryClient}>
      <HashRouter>
        <SessionEndedWatcher />
        <EncryptionNoticeWatcher />
        <DeepLinkRouter />
        <UpdateScheduler />
        <div className="vn-app-shell">
          <LocalStoreFallbackBanner />
          <div className="vn-app-shell__screen">
            <RegionBoundary region="This screen" onReload={retryFailedScreenLoads}>
              <AppRoutes />
            </RegionBoundary>
          </div>
        </div>
        <UpdateNotice />
        <LostWorkspaceQuestion />
      </HashRouter>
    </AppProviders>
  );
}
