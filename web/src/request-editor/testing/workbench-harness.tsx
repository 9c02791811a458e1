// The workbench around an editor for component tests: the real sync engine over a scripted server,
// the tabs and response stores, and a bridge whose HTTP goes to real loopback sockets.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { render, type RenderResult } from "@testing-library/react";
import { type HttpRequestSpec, type HttpSendResult, type MemberDto, type WorkspaceDto } from "@velorn/shared";
import type { ReactNode } from "react";
import { ToastProvider } from "../../design/Toast";
import { TooltipProvider } from "../../design/Tooltip";
import { BridgeContext } from "../../platform/bridge-context";
import { createDesktopBridge } from "../../platform/desktop-bridge";
import type { PlatformBridge } from "../../platform/platform-bridge";
import { responseStateStore } from "../../requests/response-state";
import { dialogActions } from "../../settings/dialogs-store";
import type { SyncEngineOptions, WorkspaceSyncEngine } from "../../sync/sync-engine";
import { readableEngine } from "../../sync/testing/readable-payloads";
import { ScriptedItemsApi } from "../../sync/testing/scripted-items-api";
import { loopbackSend } from "../../test/loopback-http";
import { WorkbenchContext } from "../../workbench/workbench-context";
import { resetTabs } from "../../workspace/tabs-store";
import { queryKeys } from "../../workspace/workspace-queries";

export const WORKSPACE_ID = "0190cccc-0000-7000-8000-000000000003";
export const USER_ID = "0190bbbb-0000-7000-8000-000000000002";

export interface WorkbenchHarness {
  engine: WorkspaceSyncEngine;
  api: ScriptedItemsApi;
  bridge: PlatformBridge;
  /** Every wire request the bridge was asked to send, in order. */
  sent: HttpRequestSpec[];
  cancelled: string[];
  /** Every address the system browser was asked to open, in order. */
  opened: string[];
  mount: (ui: ReactNode) => RenderResult;
}

export interface HarnessOptions {
  canEditItems?: boolean;
  /** Answers the bridge's sends in place of the loopback sockets. */
  send?: (spec: HttpRequestSpec) => Promise<HttpSendResult>;
  /** False leaves the workspace unloaded, for what shows before the first load. */
  load?: boolean;
  /** What the system browser does with an address; resolving opens it. */
  openUrl?: (url: string) => Promise<void>;
  /** The running build's version; empty as in a build that was given none. */
  appVersion?: string;
  /** The workspace's members, as the members query answers them; none unless given. */
  members?: MemberDto[];
  /** What the app hears of the engine's pulls and conflicts; nothing unless given. */
  events?: Pick<SyncEngineOptions, "pulled" | "keepConflict">;
}

/** A loaded, empty workspace with fresh tabs, dialogs and responses. */
export async function workbenchHarness({ canEditItems = true, send = loopbackSend, load = true, openUrl = async () => undefined, appVersion = "1.0.0", members = [], events }: HarnessOptions = {}): Promise<WorkbenchHarness> {
  resetTabs();
  dialogActions.close();
  responseStateStore.setState({}, true);
  const api = new ScriptedItemsApi(WORKSPACE_ID);
  // Payloads travel as readable envelopes: the editors need the engine's rules, not its cipher.
  const engine = await readableEngine(WORKSPACE_ID, USER_ID, { api, load, events });
  const sent: HttpRequestSpec[] = [];
  const cancelled: string[] = [];
  const opened: string[] = [];
  const bridge: PlatformBridge = {
    ...createDesktopBridge(),
    http: {
      send: (spec) => {
        sent.push(spec);
        return send(spec);
      },
      cancel: async (requestId) => void cancelled.push(requestId),
    },
    browser: {
      open: (url) => {
        opened.push(url);
        return openUrl(url);
      },
    },
  };
  const workspace = { id: WORKSPACE_ID, role: canEditItems ? "editor" : "viewer", memberStatus: "active" } as WorkspaceDto;
  const cache = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  cache.setQueryData(queryKeys.members(WORKSPACE_ID), members);
  const mount = (ui: ReactNode) =>
    render(
      <QueryClientProvider client={cache}>
      <BridgeContext.Provider value={bridge}>
        <ToastProvider>
          <TooltipProvider>
            <WorkbenchContext.Provider
              value={{ workspace, workspaces: [workspace], store: engine, userId: USER_ID, canEditItems, canManageWorkspace: false, appVersion, openSettings: () => undefined }}
            >
              {ui}
            </WorkbenchContext.Provider>
          </TooltipProvider>
        </ToastProvider>
      </BridgeContext.Provider>
      </QueryClientProvider>,
    );
  return { engine, api, bridge, sent, cancelled, opened, mount };
}
