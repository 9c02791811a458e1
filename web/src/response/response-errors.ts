// How a failed send is explained: a title by error kind, and the most useful line under it.
import type { HttpError, HttpErrorKind } from "@velorn/shared";
import type { ResponseState } from "../requests/response-state";

interface ErrorRow {
  title: string;
  detail?: string;
}

export const errorTitles: Readonly<Record<Exclude<HttpErrorKind, "cancelled">, ErrorRow>> = {
  invalid_url: { title: "Invalid URL", detail: "Check the URL and try again." },
  dns: { title: "Could not resolve host" },
  connect: { title: "Could not connect to the server" },
  tls: { title: "SSL/TLS error" },
  timeout: { title: "Request timed out" },
  too_many_redirects: { title: "Too many redirects" },
  body_too_large: { title: "Response exceeds 50 MB limit" },
  file_not_found: { title: "File not found on this device", detail: "Select the file again in the Body tab." },
  browser_blocked: { title: "Blocked by the browser" },
  mixed_content: { title: "Blocked: http:// from an https:// page" },
  other: { title: "Could not send request" },
};

const DEFAULT_TIMEOUT_MS = 30_000;
const UNRESOLVED_ADVICE = ". Select an environment that defines it, or add it as a collection or global variable.";
// The title says it already; the text goes on from there.
const INVALID_URL_LEAD = "Invalid URL: ";

export interface ErrorView {
  title: string;
  text: string;
  /** Whether the browser host's limits explain the failure. */
  webLimits: boolean;
}

type DoneState = Extract<ResponseState, { status: "done" }>;

function rowFor(error: HttpError, timeoutMs: number | undefined): ErrorRow {
  if (error.kind === "cancelled") return errorTitles.other;
  if (error.kind === "timeout") return { title: `Request timed out after ${(timeoutMs ?? DEFAULT_TIMEOUT_MS) / 1000} s` };
  return errorTitles[error.kind];
}

export function errorView(state: DoneState, error: HttpError): ErrorView {
  const row = rowFor(error, state.timeoutMs);
  const scriptError = state.scripts.error?.phase === "pre" ? state.scripts.error : undefined;
  const title = scriptError ? "Error in pre-request script" : row.title;
  const text = scriptError
    ? `${scriptError.scriptName}: ${scriptError.message}`
    : error.kind === "invalid_url" && error.message.includes("unresolved")
      ? (error.message.startsWith(INVALID_URL_LEAD) ? error.message.slice(INVALID_URL_LEAD.length) : error.message) + UNRESOLVED_ADVICE
      : (row.detail ?? error.message);
  return { title, text, webLimits: error.kind === "browser_blocked" || error.kind === "mixed_content" };
}
