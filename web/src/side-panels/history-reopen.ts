// Turning a stored history entry back into an editable request and the response it got.
import {
  base64ToBytes,
  longerThan,
  newEntityId,
  parseKeepingRows,
  RequestPayload,
  type FormDataRow,
  type HttpHeader,
  type HttpResponse,
  type KeyValueRow,
  type RawLanguage,
} from "@velorn/shared";
import { addConsoleEntries } from "../console/console-store";
import type { HistoryEntry, HistoryListing } from "../platform/history-entry";
import { setResponseState, type KeptBody } from "../requests/response-state";
import { historyActions } from "../workspace/history-store";
import { tabActions } from "../workspace/tabs-store";
import { concealedRequest } from "./history-secrets";

const row = (key: string, value: string): KeyValueRow => ({ id: newEntityId(), key, value, description: "", enabled: true });

const RAW_LANGUAGES: readonly [string, RawLanguage][] = [
  ["json", "json"],
  ["xml", "xml"],
  ["html", "html"],
  ["javascript", "javascript"],
];

function rawLanguageFor(headers: readonly HttpHeader[]): RawLanguage {
  const contentType = headers.find((header) => header.name.toLowerCase() === "content-type")?.value.toLowerCase() ?? "";
  return RAW_LANGUAGES.find(([fragment]) => contentType.includes(fragment))?.[1] ?? "text";
}

function bodyOf(spec: HistoryEntry["request"]): Partial<RequestPayload["body"]> {
  const { body } = spec;
  switch (body.kind) {
    case "text":
      return { mode: "raw", raw: body.text, rawLanguage: rawLanguageFor(spec.headers) };
    case "urlencoded":
      return { mode: "urlencoded", urlencoded: body.fields.map((field) => row(field.name, field.value)) };
    case "multipart":
      return {
        mode: "formdata",
        formdata: body.parts.map(
          (part): FormDataRow => ({
            ...row(part.name, part.kind === "text" ? part.value : ""),
            kind: part.kind,
            filePath: part.kind === "file" ? part.path : null,
            contentType: part.contentType ?? "",
          }),
        ),
      };
    case "file":
      return { mode: "binary", binary: { filePath: body.path } };
    default:
      return { mode: "none" };
  }
}

/**
 * The request fields of a new draft that sends what the entry sent. The URL is the one sent: the
 * entry's own URL has its credentials masked for the list, and a masked URL would not work again.
 */
export function historyEntryToRequest(entry: HistoryEntry): Partial<RequestPayload> {
  const { request } = entry;
  const automatic = new Set(request.autoHeaderNames.map((name) => name.toLowerCase()));
  return {
    name: entry.name,
    method: entry.method as RequestPayload["method"],
    url: request.url,
    headers: request.headers.filter((header) => !automatic.has(header.name.toLowerCase())).map((header) => row(header.name, header.value)),
    body: bodyOf(request) as RequestPayload["body"],
    // The URL was encoded when it was sent.
    settings: {
      timeoutMs: request.timeoutMs,
      followRedirects: request.followRedirects,
      maxRedirects: request.maxRedirects,
      verifySsl: request.verifySsl,
      encodeUrl: false,
    },
  };
}

const TEXT_LABELS: Record<string, string> = { url: "URL", "body.raw": "body text" };

/**
 * The draft an entry reopens as, with its secrets concealed, and what of it was left out: the
 * credentials that had to be masked, and what a request cannot hold. A send may have carried
 * more than an editor keeps (variables resolve to long values): rows over their bound are left
 * out, and so is a URL or body text over its length, each named, instead of refusing the whole.
 */
export function reopenedRequest(entry: HistoryEntry): { request: RequestPayload; leftOut: string[] } {
  const concealed = concealedRequest(entry);
  const fields: Record<string, unknown> = { name: "Untitled Request", ...historyEntryToRequest({ ...entry, request: concealed.request }) };
  const { result, leftOut: overBound } = parseKeepingRows(RequestPayload, fields, entry.name);
  const leftOut = [...concealed.leftOut, ...overBound];
  if (result.success) return { request: result.data as RequestPayload, leftOut };
  const kept = structuredClone(fields) as Record<string, Record<string, unknown>>;
  for (const issue of result.error.issues) {
    const [first, second] = issue.path;
    if (issue.code !== "too_big" || typeof issue.maximum !== "number" || typeof first !== "string") continue;
    if (issue.path.length === 1) delete kept[first];
    else if (issue.path.length === 2 && typeof second === "string" && kept[first]) delete kept[first][second];
    else continue;
    const field = TEXT_LABELS[issue.path.join(".")] ?? issue.path.join(".");
    leftOut.push(`Left out the ${field} of "${entry.name}": ${longerThan("it", issue.maximum)}.`);
  }
  return { request: RequestPayload.parse(kept), leftOut };
}

const utf8 = new TextEncoder();

/** The headers' size as the host counts it for a live response: name, value and four bytes each. */
const headersByteSize = (headers: readonly { name: string; value: string }[]) =>
  headers.reduce((total, header) => total + utf8.encode(header.name).length + utf8.encode(header.value).length + 4, 0);

/**
 * The stored response, or null when the send failed. Its body is the stored preview, if any; its
 * headers are counted as the live response's were, so that it shows the size it showed then.
 */
export function historyEntryToResponse(entry: HistoryEntry): HttpResponse | null {
  const { response } = entry;
  if (!response) return null;
  return {
    status: response.status,
    statusText: response.statusText,
    headers: response.headers,
    httpVersion: "HTTP/1.1",
    bodyBase64: entry.responseBodyPreview ?? "",
    bodySize: response.sizeBytes,
    headersSize: headersByteSize(response.headers),
    timings: { totalMs: response.timeMs },
    finalUrl: entry.url,
  };
}

/**
 * The stored body is only the start of a long response (or absent when responses are not kept):
 * the reopened response must say so rather than show the part with the full size as if complete.
 */
export function historyBodyShortfall(entry: HistoryEntry): KeptBody | null {
  if (!entry.response) return null;
  const totalBytes = entry.response.sizeBytes;
  let keptBytes = 0;
  try {
    keptBytes = entry.responseBodyPreview ? base64ToBytes(entry.responseBodyPreview).length : 0;
  } catch {
    keptBytes = 0;
  }
  return keptBytes < totalBytes ? { keptBytes, totalBytes } : null;
}

const warnInConsole = (texts: readonly string[]) => {
  if (texts.length > 0) addConsoleEntries(...texts.map((text) => ({ kind: "log" as const, level: "warn" as const, ts: Date.now(), source: "History", text })));
};

/**
 * Opens a listed entry as `openHistoryEntry` does, its kept body read from the local store first. A
 * body that cannot be read is said in the console, and the entry opens as one that kept none.
 */
export async function openListedHistoryEntry(userId: string, workspaceId: string, listing: HistoryListing): Promise<string | null> {
  let preview: string | null = null;
  try {
    preview = await historyActions.preview(userId, listing.id);
  } catch (error) {
    warnInConsole([`The kept response of "${listing.name}" could not be read: ${error instanceof Error ? error.message : String(error)}`]);
  }
  return openHistoryEntry(userId, workspaceId, { ...listing, responseBodyPreview: preview });
}

/**
 * Opens the entry in a new draft tab showing its stored response. Null when no tab could be made
 * (the user already has the most unsaved tabs the workspace allows).
 */
export function openHistoryEntry(userId: string, workspaceId: string, entry: HistoryEntry): string | null {
  const { request, leftOut } = reopenedRequest(entry);
  const tabId = tabActions.openDraft(userId, workspaceId, request);
  if (tabId === null) return null;
  warnInConsole(leftOut);
  const response = historyEntryToResponse(entry);
  const kept = historyBodyShortfall(entry);
  setResponseState(tabId, {
    status: "done",
    receivedAt: Date.parse(entry.createdAt),
    result: response
      ? { ok: true, response }
      : { ok: false, error: { kind: "other", message: entry.error || "No response" } },
    scripts: { tests: [] },
    fromHistory: true,
    ...(kept ? { bodyKept: kept } : {}),
  });
  return tabId;
}
