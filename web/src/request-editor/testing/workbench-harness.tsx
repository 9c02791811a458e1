// The workbench around an editor for component tests: the real sync engine over a scripted server,
// the tabs and response stores, and a bridge whose HTTP goes to real loopback sockets.
import { render, type RenderResult } from "@testing-library/react";
import { type HttpRequestSpec, type HttpSendResult, type ItemPayload, type WorkspaceDto } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import type { ReactNode } from "react";
import { ToastProvider } from "../../design/Toast";
import { TooltipProvider } from "../../design/Tooltip";
import { BridgeContext } from "../../platform/bridge-context";
import { createDesktopBridge } from "../../platform/desktop-bridge";
import { createMemoryPersistence } from "../../platform/memory-local-store";
import type { PlatformBridge } from "../../platform/platform-bridge";
import { responseStateStore } from "../../requests/response-state";
import { dialogActions } from "../../settings/dialogs-store";
import { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { ScriptedItemsApi } from "../../sync/testing/scripted-items-api";
import { loopbackSend } from "../../test/loopback-http";
import { WorkbenchContext } from "../../workbench/workbench-context";
import { resetTabs } from "../../workspace/tabs-store";

export const WORKSPACE_ID = "0190cccc-0000-7000-8000-000000000003";
export const USER_ID = "0190bbbb-0000-7000-8000-000000000002";

// Payloads travel as readable envelopes: the editors need the engine's rules, not its cipher, and the
// crypto library refuses jsdom's byte arrays, so Node's own base64 carries them.
const plainEncode = (_context: unknown, payload: ItemPayload) => ({ v: 0 as const, data: Buffer.from(JSON.stringify(payload)).toString("base64") });
const plainDecode = (_context: unknown, envelope: { data: string }) => JSON.parse(Buffer.from(envelope.data, "base64").toString("utf8")) as ItemPayload;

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
}

/** A loaded, empty workspace with fresh tabs, dialogs and responses. */
export async function workbenchHarness({ canEditItems = true, send = loopbackSend, load = true, openUrl = async () => undefined }: HarnessOptions = {}): Promise<WorkbenchHarness> {
  resetTabs();
  dialogActions.close();
  responseStateStore.setState({}, true);
  const api = new ScriptedItemsApi(WORKSPACE_ID);
  const engine = new WorkspaceSyncEngine({
    workspaceId: WORKSPACE_ID,
    userId: USER_ID,
    api,
    keyRing: new MapKeyRing(),
    persistence: createMemoryPersistence(),
    encode: plainEncode as never,
    decode: plainDecode as never,
  });
  if (load) await engine.load();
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
  const mount = (ui: ReactNode) =>
    render(
      <BridgeContext.Provider value={bridge}>
        <ToastProvider>
          <TooltipProvider>
            <WorkbenchContext.Provider
              value={{ workspace, workspaces: [workspace], store: engine, userId: USER_ID, canEditItems, canManageWorkspace: false, appVersion: "1.0.0", openSettings: () => undefined }}
            >
              {ui}
            </WorkbenchContext.Provider>
          </TooltipProvider>
        </ToastProvider>
      </BridgeContext.Provider>,
    );
  return { engine, api, bridge, sent, cancelled, opened, mount };
}
