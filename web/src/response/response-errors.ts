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
const TIMEOUT_HINT = 'The limit is "Request timeout (ms)" in the request\'s Settings tab, or else "Default request timeout (ms)" in Settings › Requests.';
const CERTIFICATE_HINT =
  'If you trust this server, turn off "Enable SSL certificate verification" in the request\'s Settings tab, or "SSL certificate verification" in Settings › Requests.';
// The engine's message for a body file that was not picked for this request on this device.
const NOT_PICKED_LEAD = "Choose the file again: ";
const notPicked: ErrorRow = { title: "File not picked for this request", detail: "Select the file again in the Body tab." };
// The engine's cause for a redirect to an address it does not follow, after "for url (<address>)".
const UNSUPPORTED_REDIRECT = /for url \((.*)\): the server redirected to an unsupported address$/;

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
  if (error.kind === "file_not_found" && error.message.startsWith(NOT_PICKED_LEAD)) return notPicked;
  return errorTitles[error.kind];
}

const sentence = (text: string) => `${text[0]?.toUpperCase() ?? ""}${text.slice(1)}${/[.!?]$/.test(text) ? "" : "."}`;

/** What went wrong with the URL: the unresolved variables, the fault the builder found, or a redirect the engine refused. */
function invalidUrlText(message: string, row: ErrorRow): string {
  const written = message.startsWith(INVALID_URL_LEAD) ? message.slice(INVALID_URL_LEAD.length) : message;
  if (message.includes("unresolved")) return written + UNRESOLVED_ADVICE;
  const redirect = UNSUPPORTED_REDIRECT.exec(message);
  if (redirect) return `The server redirected to an unsupported address: ${redirect[1]}. Only http:// and https:// addresses are followed.`;
  const open = written.lastIndexOf(" (");
  const cause = message.startsWith(INVALID_URL_LEAD) && open !== -1 && written.endsWith(")") ? written.slice(open + 2, -1) : "";
  return cause === "" ? row.detail! : `${sentence(cause)} ${row.detail}`;
}

/** The line under the title: the cause the error names, and where to change what caused it. */
function failureText(error: HttpError, row: ErrorRow): string {
  switch (error.kind) {
    case "invalid_url":
      return invalidUrlText(error.message, row);
    case "timeout":
      return `${sentence(error.message)} ${TIMEOUT_HINT}`;
    case "tls":
      return /certificate/i.test(error.message) ? `${sentence(error.message)} ${CERTIFICATE_HINT}` : error.message;
    default:
      return row.detail ?? error.message;
  }
}

export function errorView(state: DoneState, error: HttpError): ErrorView {
  const row = rowFor(error, state.timeoutMs);
  const scriptError = state.scripts.error?.phase === "pre" ? state.scripts.error : undefined;
  const title = scriptError ? "Error in pre-request script" : row.title;
  const text = scriptError ? `${scriptError.scriptName}: ${scriptError.message}` : failureText(error, row);
  return { title, text, webLimits: error.kind === "browser_blocked" || error.kind === "mixed_content" };
}
