// The response pane over a real sync engine (readable payloads, memory persistence) and a bridge
// whose HTTP cancel and file saving are recorded, inside the providers the workbench gives it.
import { render } from "@testing-library/react";
import { bytesToBase64, type HttpResponse, type WorkspaceDto } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { vi } from "vitest";
import { ToastProvider } from "../../design/Toast";
import { TooltipProvider } from "../../design/Tooltip";
import { BridgeContext } from "../../platform/bridge-context";
import { createDesktopBridge } from "../../platform/desktop-bridge";
import { createMemoryPersistence } from "../../platform/memory-local-store";
import { setResponseState, type ResponseState } from "../../requests/response-state";
import { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { readableEnvelope, readablePayload } from "../../sync/testing/readable-payloads";
import { ScriptedItemsApi } from "../../sync/testing/scripted-items-api";
import { WorkbenchContext } from "../../workbench/workbench-context";
import { ResponsePane } from "../ResponsePane";

export const WORKSPACE_ID = "0190cccc-0000-7000-8000-000000000003";
export const USER_ID = "0190bbbb-0000-7000-8000-000000000002";

const utf8 = new TextEncoder();

/** A response as the engine answers it; `body` is text (encoded as UTF-8) or raw bytes. */
export function responseOf(fields: Partial<Omit<HttpResponse, "bodyBase64" | "bodySize">> & { body?: string | Uint8Array; bodySize?: number } = {}): HttpResponse {
  const { body = "", ...rest } = fields;
  const bytes = typeof body === "string" ? utf8.encode(body) : body;
  const headers = rest.headers ?? [];
  return {
    status: 200,
    statusText: "OK",
    httpVersion: "HTTP/1.1",
    finalUrl: "http://127.0.0.1/items",
    timings: { totalMs: 12, ttfbMs: 8 },
    headersSize: headers.reduce((sum, header) => sum + utf8.encode(header.name).length + utf8.encode(header.value).length + 4, 0),
    ...rest,
    headers,
    bodyBase64: bytesToBase64(bytes),
    bodySize: fields.bodySize ?? bytes.length,
  };
}

export const doneWith = (response: HttpResponse, extra: Partial<Extract<ResponseState, { status: "done" }>> = {}): ResponseState => ({
  status: "done",
  receivedAt: Date.now(),
  result: { ok: true, response },
  scripts: { tests: [] },
  ...extra,
});

export interface PaneOptions {
  role?: WorkspaceDto["role"];
  saveBytes?: (name: string, base64: string) => Promise<boolean>;
}

export async function mountPane(options: PaneOptions = {}) {
  const { role = "editor", saveBytes = async () => true } = options;
  const engine = new WorkspaceSyncEngine({
    workspaceId: WORKSPACE_ID,
    userId: USER_ID,
    api: new ScriptedItemsApi(WORKSPACE_ID),
    keyRing: new MapKeyRing(),
    persistence: createMemoryPersistence(),
    encode: (_context, payload) => readableEnvelope(payload),
    decode: readablePayload as never,
  });
  await engine.load();
  const collection = engine.createCollection("Shop");
  const request = engine.createRequest(collection.id, { name: "List items", method: "GET", url: "http://127.0.0.1/items" });
  const cancel = vi.fn(async (_requestId: string) => undefined);
  const save = vi.fn(saveBytes);
  const desktop = createDesktopBridge();
  const bridge = { ...desktop, http: { ...desktop.http, cancel }, files: { ...desktop.files, saveBytes: save } };
  const workspace = { id: WORKSPACE_ID, role, memberStatus: "active" } as WorkspaceDto;

  const show = (tabId: string, state: ResponseState | null) => {
    setResponseState(tabId, state);
    return render(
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
                appVersion: "",
                openSettings: () => undefined,
              }}
            >
              <ResponsePane itemId={tabId} />
            </WorkbenchContext.Provider>
          </TooltipProvider>
        </ToastProvider>
      </BridgeContext.Provider>,
    );
  };
  return { engine, request, cancel, save, show };
}
