// An editor mounted the way the workbench mounts it: the real sync engine over a scripted server
// (payloads as readable envelopes, since the crypto library cannot run under jsdom), the real tabs
// and environment stores, and a bridge whose browser opener records what it was asked.
import type { WorkspaceDto } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { ToastProvider } from "../../design/Toast";
import { TooltipProvider } from "../../design/Tooltip";
import { BridgeContext } from "../../platform/bridge-context";
import { createDesktopBridge } from "../../platform/desktop-bridge";
import { createMemoryPersistence } from "../../platform/memory-local-store";
import { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { readableEnvelope, readablePayload } from "../../sync/testing/readable-payloads";
import { ScriptedItemsApi } from "../../sync/testing/scripted-items-api";
import { WorkbenchContext } from "../../workbench/workbench-context";
import { DEFAULT_GLOBALS, environmentStore } from "../../workspace/environment-store";
import { resetTabs } from "../../workspace/tabs-store";

export const WORKSPACE_ID = "0190cccc-0000-7000-8000-0000000000e1";
export const USER_ID = "0190bbbb-0000-7000-8000-0000000000e2";

export async function editorWorkspace() {
  resetTabs();
  environmentStore.setState({ owner: { userId: USER_ID, workspaceId: WORKSPACE_ID }, activeEnvId: null, globals: DEFAULT_GLOBALS });
  const api = new ScriptedItemsApi(WORKSPACE_ID);
  const engine = new WorkspaceSyncEngine({
    workspaceId: WORKSPACE_ID,
    userId: USER_ID,
    api,
    keyRing: new MapKeyRing(),
    persistence: createMemoryPersistence(),
    encode: ((_context: unknown, payload: object) => readableEnvelope(payload)) as never,
    decode: readablePayload as never,
  });
  await engine.load();
  return { engine, api };
}

export interface MountOptions {
  canEditItems?: boolean;
  /** What the system browser does with an address; resolving opens it. */
  openUrl?: (url: string) => Promise<void>;
}

export function mountInWorkbench(engine: WorkspaceSyncEngine, children: ReactNode, { canEditItems = true, openUrl = async () => undefined }: MountOptions = {}) {
  const opened: string[] = [];
  const base = createDesktopBridge();
  const bridge = {
    ...base,
    browser: {
      open: (url: string) => {
        opened.push(url);
        return openUrl(url);
      },
    },
  };
  const workspace = { id: WORKSPACE_ID, role: canEditItems ? "editor" : "viewer", memberStatus: "active" } as WorkspaceDto;
  const view = render(
    <BridgeContext.Provider value={bridge}>
      <ToastProvider>
        <TooltipProvider>
          <WorkbenchContext.Provider
            value={{ workspace, workspaces: [workspace], store: engine, userId: USER_ID, canEditItems, canManageWorkspace: false, appVersion: "", openSettings: () => undefined }}
          >
            {children}
          </WorkbenchContext.Provider>
        </TooltipProvider>
      </ToastProvider>
    </BridgeContext.Provider>,
  );
  return { ...view, opened };
}
