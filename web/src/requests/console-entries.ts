// The console's record of one exchange with a server.
import { decodeResponseBodyStart, type HttpHeader, type HttpRequestSpec, type HttpSendResult } from "@velorn/shared";
import type { NewConsoleEntry } from "../console/console-store";
import { MASK, maskHistoryUrl, maskText, type QuerySecrets } from "./history-record";

export const CONSOLE_BODY_LIMIT = 65_536;

type RequestEntry = Extract<NewConsoleEntry, { kind: "request" }>;

const AUTHORIZATION_HEADERS = new Set(["authorization", "proxy-authorization"]);

/**
 * An auth header with its credentials masked. An Authorization header keeps its scheme, which
 * tells what was sent; any other header (an API key) is masked whole.
 */
export function maskedCredential(header: HttpHeader): HttpHeader {
  const scheme = AUTHORIZATION_HEADERS.has(header.name.toLowerCase()) ? /^[A-Za-z][\w!#$%&'*+.^`|~-]* +(?=\S)/.exec(header.value) : null;
  return { name: header.name, value: `${scheme?.[0] ?? ""}${MASK}` };
}

/** The headers as the console shows them: the credentials the request's auth added are never shown. */
function shownHeaders(spec: HttpRequestSpec): HttpHeader[] {
  const added = new Set((spec.authHeaderNames ?? []).map((name) => name.toLowerCase()));
  return spec.headers.map((header) => (added.has(header.name.toLowerCase()) ? maskedCredential(header) : header));
}

/** `bodies` false leaves both bodies out, as token requests do: theirs hold credentials. */
export function requestConsoleEntry(
  spec: HttpRequestSpec,
  result: HttpSendResult,
  source?: string,
  { bodies = true }: { bodies?: boolean } = {},
): RequestEntry {
  const entry: RequestEntry = { kind: "request", ts: Date.now(), method: spec.method, url: spec.url, requestHeaders: shownHeaders(spec) };
  if (bodies && spec.body.kind === "text") entry.requestBody = spec.body.text.slice(0, CONSOLE_BODY_LIMIT);
  if (result.ok) {
    const { response } = result;
    entry.status = response.status;
    entry.durationMs = response.timings.totalMs;
    entry.responseHeaders = response.headers;
    if (bodies) {
      const decoded = decodeResponseBodyStart(response.bodyBase64, response.headers, CONSOLE_BODY_LIMIT);
      entry.responseBody = decoded.kind === "text" ? decoded.text : `<binary, ${response.bodySize} bytes>`;
    }
  } else {
    entry.error = result.error.message;
  }
  if (source !== undefined) entry.source = source;
  return entry;
}

/**
 * The entry as the console may show it: the URL masked as the history's list masks it, and every
 * secret value, plain or encoded, masked wherever else the entry quotes it.
 */
export function maskedRequestEntry(entry: RequestEntry, secrets: QuerySecrets): RequestEntry {
  const mask = (text: string) => maskText(text, secrets);
  const masked: RequestEntry = {
    ...entry,
    url: maskHistoryUrl(entry.url, secrets),
    requestHeaders: entry.requestHeaders.map((header) => ({ name: header.name, value: mask(header.value) })),
  };
  if (entry.requestBody !== undefined) masked.requestBody = mask(entry.requestBody);
  if (entry.responseBody !== undefined) masked.responseBody = mask(entry.responseBody);
  if (entry.error !== undefined) masked.error = mask(entry.error);
  return masked;
}
