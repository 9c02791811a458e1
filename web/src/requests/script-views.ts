// The request and the response as scripts see them, and a pre-request script's changed request
// taken back into the request the user edits.
import {
  decodeResponseBody,
  newEntityId,
  paramsFromUrl,
  type HttpHeader,
  type HttpResponse,
  type KeyValueRow,
  type RequestPayload,
  type ScriptListEntry,
  type ScriptRequest,
  type ScriptResponse,
} from "@velorn/shared";

const listEntries = (rows: readonly { key: string; value: string; enabled: boolean }[]): ScriptListEntry[] =>
  rows.map((row) => (row.enabled ? { key: row.key, value: row.value } : { key: row.key, value: row.value, disabled: true }));

export function scriptRequestOf(request: RequestPayload, itemId: string): ScriptRequest {
  return {
    id: itemId,
    name: request.name,
    method: request.method,
    url: request.url,
    headers: listEntries(request.headers),
    body: {
      mode: request.body.mode,
      raw: request.body.raw,
      urlencoded: listEntries(request.body.urlencoded),
      formdata: listEntries(
        request.body.formdata.map((row) => ({ ...row, value: row.kind === "file" ? (row.filePath ?? "") : row.value })),
      ),
    },
  };
}

/** What post-response scripts see of the request: the merged request, as it was actually sent. */
export function sentScriptRequest(request: RequestPayload, itemId: string, sent: { method: string; url: string; headers: HttpHeader[] }) {
  return {
    ...scriptRequestOf(request, itemId),
    method: sent.method,
    url: sent.url,
    headers: sent.headers.map((header) => ({ key: header.name, value: header.value })),
  };
}

export function scriptResponseOf(response: HttpResponse): ScriptResponse {
  const decoded = decodeResponseBody(response.bodyBase64, response.headers);
  return {
    code: response.status,
    status: response.statusText,
    headers: response.headers.map((header) => ({ key: header.name, value: header.value })),
    body: decoded.kind === "text" ? decoded.text : "",
    responseTime: Math.round(response.timings.totalMs),
    responseSize: response.bodySize,
  };
}

/** A row whose place and key are unchanged keeps its id and description. */
function mergeRows(old: readonly KeyValueRow[], changed: readonly ScriptListEntry[]): KeyValueRow[] {
  return changed.map((entry, index) => {
    const before = old[index];
    const kept = before !== undefined && before.key === entry.key;
    return {
      id: kept ? before.id : newEntityId(),
      key: entry.key,
      value: entry.value,
      description: kept ? before.description : "",
      enabled: entry.disabled !== true,
    };
  });
}

/** Form-data rows, the binary file, settings, auth and scripts are not the script's to change. */
export function mergeScriptRequest(request: RequestPayload, changed: ScriptRequest): RequestPayload {
  return {
    ...request,
    method: changed.method !== "" ? (changed.method as RequestPayload["method"]) : request.method,
    url: changed.url,
    params: paramsFromUrl(changed.url, request.params),
    headers: mergeRows(request.headers, changed.headers),
    body: {
      ...request.body,
      mode: changed.body.mode,
      raw: changed.body.raw,
      urlencoded: mergeRows(request.body.urlencoded, changed.body.urlencoded),
    },
  };
}
