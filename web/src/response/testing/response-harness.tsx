// The response pane inside the workbench harness, over a saved request, with the bridge's file
// saving recorded.
import { cleanup } from "@testing-library/react";
import { bytesToBase64, type HttpResponse, type WorkspaceDto } from "@velorn/shared";
import { vi } from "vitest";
import { setResponseState, type ResponseState } from "../../requests/response-state";
import { workbenchHarness } from "../../request-editor/testing/workbench-harness";
import { ResponsePane } from "../ResponsePane";

export { USER_ID, WORKSPACE_ID } from "../../request-editor/testing/workbench-harness";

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
  const harness = await workbenchHarness({ canEditItems: role !== "viewer" });
  const collection = harness.engine.createCollection("Shop");
  const request = harness.engine.createRequest(collection.id, { name: "List items", method: "GET", url: "http://127.0.0.1/items" });
  const save = vi.fn(saveBytes);
  harness.bridge.files = { ...harness.bridge.files, saveBytes: save };

  const show = (tabId: string, state: ResponseState | null) => {
    setResponseState(tabId, state);
    harness.mount(<ResponsePane itemId={tabId} />);
    // The pane is the only thing on the page.
    return { unmount: cleanup };
  };
  return { engine: harness.engine, request, cancelled: harness.cancelled, save, show };
}
