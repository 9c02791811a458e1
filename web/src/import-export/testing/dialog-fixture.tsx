import { render } from "@testing-library/react";
import type { KeyOps, WorkspaceDto } from "@velorn/shared";
import { installServices } from "../../api/services";
import { ToastProvider } from "../../design/Toast";
import { TooltipProvider } from "../../design/Tooltip";
import { BridgeContext } from "../../platform/bridge-context";
import type { PlatformBridge } from "../../platform/platform-bridge";
import type { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { readableEngine } from "../../sync/testing/readable-payloads";
import { ScriptedItemsApi } from "../../sync/testing/scripted-items-api";
import { WorkbenchContext } from "../../workbench/workbench-context";
import { ExportDialog } from "../ExportDialog";
import { ImportDialog } from "../ImportDialog";

export const WORKSPACE_ID = "0190cccc-0000-7000-8000-000000000003";
export const USER_ID = "0190bbbb-0000-7000-8000-000000000002";

export interface SavedFile {
  name: string;
  contents: string;
}

export interface DialogFixtureOptions {
  role?: WorkspaceDto["role"];
  keyOps?: KeyOps;
  /** What the save dialog answers: true (saved), false (cancelled), or a failure message. */
  saveAnswer?: boolean | string;
  api?: ScriptedItemsApi;
}

/**
 * Both dialogs inside a workbench over a real sync engine and a scripted server. Payloads travel as
 * readable envelopes: the page's crypto library refuses jsdom's byte arrays, and the dialogs only need
 * the engine's rules. An envelope that does not decode becomes an item that cannot be decrypted.
 */
export async function mountDialogs(options: DialogFixtureOptions = {}) {
  const role = options.role ?? "editor";
  const api = options.api ?? new ScriptedItemsApi(WORKSPACE_ID);
  const engine = await readableEngine(WORKSPACE_ID, USER_ID, { api });
  const saved: SavedFile[] = [];
  const bridge = {
    files: {
      saveText: async (name: string, contents: string) => {
        const answer = options.saveAnswer ?? true;
        if (typeof answer === "string") throw new Error(answer);
        if (answer) saved.push({ name, contents });
        return answer;
      },
    },
  } as unknown as PlatformBridge;
  installServices({ bridge, api: null as never, tokens: null as never, keyOps: options.keyOps ?? (null as never), deviceInfo: null as never });
  const workspace = { id: WORKSPACE_ID, role, memberStatus: "active", name: { v: 1, kv: 1, nonce: "", data: "" } } as unknown as WorkspaceDto;
  render(
    <BridgeContext.Provider value={bridge}>
      <ToastProvider>
        <TooltipProvider>
          <WorkbenchContext.Provider
            value={{
              workspace,
              workspaces: [workspace],
              store: engine,
              userId: USER_ID,
              canEditItems: role !== "viewer",
              canManageWorkspace: false,
              appVersion: "9.8.7",
              openSettings: () => undefined,
            }}
          >
            <ImportDialog />
            <ExportDialog />
          </WorkbenchContext.Provider>
        </TooltipProvider>
      </ToastProvider>
    </BridgeContext.Provider>,
  );
  return { engine, api, saved };
}

/** Names of the live items of one type, in the order the engine holds them. */
export function namesOf(engine: WorkspaceSyncEngine, type: string): string[] {
  return [...engine.getSnapshot().items.values()]
    .filter((item) => item.type === type && !item.deleted)
    .map((item) => (item.payload as { name?: string } | null)?.name ?? "");
}

export function fileOf(name: string, text: string, size?: number): File {
  const file = new File([text], name, { type: "application/json" });
  // A huge size without the bytes: the size check comes before any read.
  if (size !== undefined) Object.defineProperty(file, "size", { value: size });
  return file;
}
