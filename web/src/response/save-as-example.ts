// A response kept under its request as an example: the request as it stands in the editor, and the
// response as it came back.
import { decodeResponseBody, truncateText, type ExamplePayload, type HttpResponse, type WorkspaceItem } from "@velorn/shared";
import { getRequestDocument } from "../editor/editor-document";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";

/** The most characters an example keeps of a response body. */
export const EXAMPLE_BODY_MAX = 2_000_000;
const TEXT_MAX = 200;

type ExampleStore = Pick<WorkspaceSyncEngine, "get" | "updatePayload" | "createItem">;

const clampStatus = (status: number) => Math.min(599, Math.max(100, status));

/** The new example, `too_large` when the body is over the limit, or null when the tab is no saved request. */
export function saveResponseAsExample(store: ExampleStore, tabId: string, response: HttpResponse): WorkspaceItem | "too_large" | null {
  const item = store.get(tabId);
  const request = item?.type === "request" ? getRequestDocument(store, tabId) : undefined;
  if (!request) return null;
  const decoded = decodeResponseBody(response.bodyBase64, response.headers);
  const body = decoded.kind === "text" ? { body: decoded.text, bodyEncoding: "utf8" as const } : { body: response.bodyBase64, bodyEncoding: "base64" as const };
  if (body.body.length > EXAMPLE_BODY_MAX) return "too_large";
  const example: ExamplePayload = {
    schemaVersion: 1,
    name: truncateText(`${request.name} – ${response.status}`, TEXT_MAX),
    request: { method: request.method, url: request.url, headers: request.headers, body: request.body },
    response: {
      status: clampStatus(response.status),
      statusText: truncateText(response.statusText, TEXT_MAX),
      headers: response.headers.map((header) => ({ key: header.name, value: header.value })),
      ...body,
      responseTimeMs: Math.round(response.timings.totalMs),
    },
  };
  return store.createItem("example", tabId, example);
}
