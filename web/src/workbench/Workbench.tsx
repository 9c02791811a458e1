import { useQueryClient } from "@tanstack/react-query";
import type { WorkspaceDto } from "@velorn/shared";
import { useEffect, useMemo, useState } from "react";
import { useStore } from "zustand";
import { authStore } from "../account/auth-store";
import { getSyncEngine } from "../app/sync-engines";
import { Banner } from "../design/Banner";
import { RegionBoundary } from "../design/RegionBoundary";
import { SplitPane } from "../design/SplitPane";
import { useToast } from "../design/Toast";
import { oauth2TokenStore } from "../oauth2/token-store";
import { useBridge } from "../platform/bridge-context";
import { consoleStore, toggleConsole } from "../console/console-store";
import { ConsoleDrawer } from "../console/ConsoleDrawer";
import { EnvironmentsPanel } from "../side-panels/EnvironmentsPanel";
import { FavouritesPanel } from "../side-panels/FavouritesPanel";
import { HistoryPanel } from "../side-panels/HistoryPanel";
import { dialogActions } from "../settings/dialogs-store";
import { SettingsDialog } from "./settings/SettingsDialog";
import { useSettings } from "../settings/settings-store";
import { useShortcuts } from "../settings/use-shortcuts";
import { useSyncSnapshot } from "../sync/sync-registry";
import { environmentActions } from "../workspace/environment-store";
import { favouritesActions } from "../workspace/favourites-store";
import { historyActions } from "../workspace/history-store";
import { recentActions } from "../workspace/recent-store";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { AppHeader } from "./AppHeader";
import { SidebarRail } from "./SidebarRail";
import { StatusBar } from "./StatusBar";
import { CollectionsTree } from "./tree/CollectionsTree";
import { MoveItemDialog } from "./tree/MoveItemDialog";
import { SaveRequestDialog } from "./tree/SaveRequestDialog";
import { ExportDialog } from "../import-export/ExportDialog";
import { ImportDialog } from "../import-export/ImportDialog";
import { useReconnection } from "./use-reconnection";
import { useItemErrors } from "./use-item-errors";
import { useMembershipFreshness } from "./use-membership-freshness";
import { useWorkspaceFreshness } from "./use-workspace-freshness";
import { WorkbenchContext, type WorkbenchContextValue } from "./workbench-context";
import { checkInvitedName } from "../workspace/invitations/invitation-names";
import { sharedAccessMessage } from "../workspace/key-grants";
import { useOpenPendingLink } from "../workspace/open-pending-link";
import { canEditItems, canManageWorkspace } from "../workspace/roles";
import { queryKeys, useKeyGrants } from "../workspace/workspace-queries";
import "./workbench.css";
import { TabsBar } from "../request-editor/tabs/TabsBar";

function SidebarContent({ panel }: { panel: string }) {
  if (panel === "environments") return <EnvironmentsPanel />;
  if (panel === "history") return <HistoryPanel />;
  if (panel === "favourites") return <FavouritesPanel />;
  return <CollectionsTree />;
}

function SidebarPanel() {
  const panel = useSettings((settings) => settings.sidebar);
  // Another panel is drawn afresh, whether or not the last one failed.
  return (
    <RegionBoundary key={panel} region="The sidebar">
      <SidebarContent panel={panel} />
    </RegionBoundary>
  );
}

function ConsoleSlot() {
  const open = useStore(consoleStore, (state) => state.open);
  return open ? (
    <RegionBoundary region="The console">
      <ConsoleDrawer />
    </RegionBoundary>
  ) : null;
}

export function Workbench({ workspace, workspaces }: { workspace: WorkspaceDto; workspaces: WorkspaceDto[] }) {
  const bridge = useBridge();
  const toast = useToast();
  const queryClient = useQueryClient();
  const userId = useStore(authStore, (state) => state.user?.id ?? "");
  const offline = useStore(authStore, (state) => state.offline);
  const engine = useMemo(() => getSyncEngine(workspace.id, userId), [workspace.id, userId]);
  const snapshot = useSyncSnapshot(engine);
  const [appVersion, setAppVersion] = useState("");
  const [settingsOpen, setSettingsOpen] = useState(false);
  const activeTab = useStore(tabsStore, (state) => state.byWorkspace?.[workspace.id]?.active ?? null);

  useEffect(() => {
    bridge.app.info().then((info) => setAppVersion(info.version), () => undefined);
  }, [bridge]);

  useEffect(() => {
    if (userId === "") return;
    void tabActions.hydrate(userId, workspace.id);
    void environmentActions.hydrate(userId, workspace.id);
    void historyActions.load(userId, workspace.id);
    void favouritesActions.load(userId, workspace.id);
    void oauth2TokenStore.load(userId, workspace.id);
    recentActions.load(userId, workspace.id);
    return () => dialogActions.close();
  }, [userId, workspace.id]);

  // Each pull may bring items an older app sealed unbound; who may edit seals them bound again.
  const editable = canEditItems(workspace.role);
  useEffect(() => {
    if (editable && snapshot.loaded) engine.resealUnbound();
  }, [editable, snapshot.loaded, snapshot.lastSeq, engine]);

  // The name the invitation gave was the invitation's word only; now the workspace's own name opens.
  useEffect(() => {
    if (userId === "") return;
    void checkInvitedName(userId, workspace).then((warning) => warning && toast(warning, "warning"), () => undefined);
  }, [userId, workspace, toast]);

  useEffect(() => {
    if (snapshot.lastErrorCode === "WORKSPACE_NOT_FOUND") void queryClient.invalidateQueries({ queryKey: queryKeys.workspaces(userId) });
  }, [snapshot.lastErrorCode, queryClient, userId]);

  useEffect(() => {
    const item = activeTab ? engine.get(activeTab) : undefined;
    if (item?.type === "request") recentActions.touch(userId, workspace.id, item.id);
  }, [activeTab, engine, userId, workspace.id]);

  // Conflicts are kept on the tabs by the engine's registry, whether or not a workbench is shown.
  useItemErrors(engine, userId);

  useKeyGrants(workspace, ({ granted }) => {
    void queryClient.invalidateQueries({ queryKey: queryKeys.members(workspace.id) });
    toast(sharedAccessMessage(granted), "success");
  });
  useOpenPendingLink(engine, userId, workspace.id);
  useWorkspaceFreshness(engine);
  useMembershipFreshness(engine, workspace.id, userId);
  useReconnection(snapshot.status);
  useShortcuts({ console: () => toggleConsole(), settings: () => setSettingsOpen(true) });

  const context: WorkbenchContextValue = {
    workspace,
    workspaces,
    store: engine,
    userId,
    canEditItems: editable,
    canManageWorkspace: canManageWorkspace(workspace.role),
    appVersion,
    openSettings: () => setSettingsOpen(true),
  };

  return (
    <WorkbenchContext.Provider value={context}>
      <div className="vn-workbench" data-testid="workbench">
        <AppHeader />
        {offline && (
          <Banner tone="warning" testId="offline-banner">
            You're offline. Changes will sync when you reconnect.
          </Banner>
        )}
        <div className="vn-workbench__middle">
          <SidebarRail />
          <SplitPane
            id="workbench-sidebar"
            orientation="horizontal"
            defaultSizes={[22, 78]}
            minSizes={[200, 480]}
            maxFirst={480}
            first={<SidebarPanel />}
            second={<TabsBar />}
          />
        </div>
        <ConsoleSlot />
        <StatusBar />
      </div>
      <MoveItemDialog />
      <SaveRequestDialog />
      <ImportDialog />
      <ExportDialog />
      <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
    </WorkbenchContext.Provider>
  );
}
