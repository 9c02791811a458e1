// From the request as the user edits it to the wire request of `http_send`, with the headers the
// user did not type and the warnings about settings that were overridden. Pure: sends and stores nothing.
import type { RequestAuth } from "../schemas/request-auth";
import type { DynamicSources } from "../variables/dynamic-variables";
import { createVariableLookup, type VariableLookup } from "../variables/lookup";
import { percentEncodeComponent } from "../variables/percent-encoding";
import { resolveVariablesDetailed, unresolvedVariables } from "../variables/resolve";
import { fillPathVariables, splitUrl } from "../variables/url-parts";
import { authenticationHeaders, holdsHeader, sameHeaderName } from "./auth-headers";
import { buildWarnings } from "./build-warnings";
import { encodeUrl, ensureScheme } from "./encode-url";
import type { HttpHeader, HttpRequestSpec, RequestBody } from "./http-records";
import { FORM_URLENCODED, rawLanguageContentTypes } from "./request-constants";
import { resolveAuth, resolveRequest, type BuildableRequest, type Resolve } from "./resolve-request";
import type { FileOwner } from "./file-rows";
import { urlProblem } from "./url-problem";
import { formEncode, toWireBody } from "./wire-body";

export interface BuildOptions {
  requestId: string;
  appVersion: string;
  defaultTimeoutMs?: number | null;
  defaultVerifySsl?: boolean;
  /** The effective auth; when absent the request's own, with `inherit` read as `none`. */
  auth?: RequestAuth;
  /** When absent nothing is resolved. */
  variables?: VariableLookup;
  /** The access token of the stored OAuth 2.0 token. */
  oauth2Token?: string | null;
  /** Random source and clock of the dynamic variables; also the random bytes of a Digest client nonce. */
  sources?: DynamicSources;
  /** The request whose rows send its files; without it no file row is named and the host sends no file. */
  fileOwner?: FileOwner;
}

export interface HiddenHeader {
  name: string;
  value: string;
  /** `auth` and `auto` are sent; `computed` is only shown. */
  source: "auth" | "auto" | "computed";
}

export type SpecBuildResult =
  | {
      ok: true;
      spec: HttpRequestSpec;
      autoHeaders: HttpHeader[];
      hiddenHeaders: HiddenHeader[];
      warnings: string[];
      /** Credentials for answering a Digest challenge, when the request waits for one. */
      digest?: { username: string; password: string };
    }
  | { ok: false; error: "invalid_url"; message: string };

export const DEFAULT_TIMEOUT_MS = 30_000;
const CALCULATED_ON_SEND = "<calculated when request is sent>";


function appendQueryPair(url: string, key: string, value: string): string {
  const { base, query, fragment } = splitUrl(url);
  const pair = `${percentEncodeComponent(key)}=${percentEncodeComponent(value)}`;
  const head = query === null || query === "" ? "" : `${query}&`;
  return `${base}?${head}${pair}${fragment === null ? "" : `#${fragment}`}`;
}

/** The host text (name and any explicit non-default port), or null when the URL cannot be sent. */
function checkedHost(url: string): string | null {
  if (!URL.canParse(url)) return null;
  const parsed = new URL(url);
  if (parsed.hostname === "" || /[{}]/.test(parsed.host)) return null;
  return parsed.host;
}

/** The refusal of a URL: unresolved variables when there are any, else the fault found in `url`, the URL as built. */
function invalidUrl(written: string, url: string, lookup: VariableLookup): SpecBuildResult {
  const unresolved = unresolvedVariables(written, lookup);
  const problem = urlProblem(url);
  const cause =
    unresolved.length > 0 ? ` (unresolved: ${unresolved.map((name) => `{{${name}}}`).join(", ")})` : problem === undefined ? "" : ` (${problem})`;
  return { ok: false, error: "invalid_url", message: `Invalid URL: ${written}${cause}` };
}

function contentLength(body: RequestBody): string | null {
  switch (body.kind) {
    case "none":
      return null;
    case "text":
      return String(new TextEncoder().encode(body.text).length);
    case "urlencoded":
      return String(formEncode(body.fields).length);
    default:
      return CALCULATED_ON_SEND;
  }
}

export function buildRequestSpec(request: BuildableRequest, options: BuildOptions): SpecBuildResult {
  const warnings: string[] = [];
  const lookup = options.variables;
  let truncated = false;
  const resolve: Resolve = (text) => {
    if (!lookup) return text;
    const resolved = resolveVariablesDetailed(text, lookup, options.sources ? { sources: options.sources } : {});
    truncated ||= resolved.truncated;
    return resolved.text;
  };

  const ownAuth: RequestAuth = request.auth.type === "inherit" ? { type: "none" } : request.auth;
  const auth = resolveAuth(options.auth ?? ownAuth, resolve);
  const resolved = resolveRequest(request, resolve);
  if (truncated) warnings.push(buildWarnings.resolutionLimit);
  const { settings } = resolved;

  const written = resolved.url.trim();
  if (written === "") return { ok: false, error: "invalid_url", message: "URL is empty" };
  let url = ensureScheme(fillPathVariables(written, resolved.pathVariables, settings.encodeUrl));
  if (settings.encodeUrl) url = encodeUrl(url);

  if (auth.type === "apikey" && auth.in === "query" && auth.key !== "") {
    if (resolved.params.some((row) => row.enabled && row.key === auth.key)) warnings.push(buildWarnings.manualQueryParam(auth.key));
    else url = appendQueryPair(url, auth.key, auth.value);
  }
  const token = options.oauth2Token ?? "";
  if (auth.type === "oauth2" && auth.addTokenTo === "query" && token !== "") url = appendQueryPair(url, "access_token", token);

  const host = checkedHost(url);
  if (host === null) return invalidUrl(written, url, lookup ?? createVariableLookup());

  let userHeaders: HttpHeader[] = resolved.headers
    .filter((row) => row.enabled && row.key.trim() !== "")
    .map((row) => ({ name: row.key.trim(), value: row.value }));

  const body = toWireBody(resolved, options.fileOwner);
  if (body.kind === "multipart" && holdsHeader(userHeaders, "Content-Type")) {
    userHeaders = userHeaders.filter((header) => !sameHeaderName(header.name, "Content-Type"));
    warnings.push(buildWarnings.formDataContentType);
  }

  const authentication = authenticationHeaders(auth, {
    userHeaders,
    method: resolved.method,
    url,
    oauth2Token: token,
    ...(options.sources ? { randomBytes: options.sources.randomBytes } : {}),
  });
  warnings.push(...authentication.warnings);
  const authHeaders = authentication.headers;
  const hiddenHeaders: HiddenHeader[] = authHeaders.map((header) => ({ ...header, source: "auth" }));
  const { digest } = authentication;

  const present = (name: string) => holdsHeader(userHeaders, name) || holdsHeader(authHeaders, name);
  const autoHeaders: HttpHeader[] = [];
  const addAuto = (name: string, value: string) => {
    if (present(name)) return;
    autoHeaders.push({ name, value });
    hiddenHeaders.push({ name, value, source: "auto" });
  };
  addAuto("User-Agent", `Velorn/${options.appVersion}`);
  addAuto("Accept", "*/*");
  addAuto("Accept-Encoding", "gzip, deflate, br");
  if (body.kind === "text") addAuto("Content-Type", rawLanguageContentTypes[resolved.body.rawLanguage]);
  if (body.kind === "urlencoded") addAuto("Content-Type", FORM_URLENCODED);

  const addComputed = (name: string, value: string) => {
    if (!present(name)) hiddenHeaders.push({ name, value, source: "computed" });
  };
  if (body.kind === "multipart") addComputed("Content-Type", `multipart/form-data; boundary=${CALCULATED_ON_SEND}`);
  if (body.kind === "file") addComputed("Content-Type", "<from the file type>");
  const length = contentLength(body);
  if (length !== null) addComputed("Content-Length", length);
  addComputed("Host", host);

  const spec: HttpRequestSpec = {
    requestId: options.requestId,
    method: resolved.method,
    url,
    headers: [...userHeaders, ...authHeaders, ...autoHeaders],
    body,
    timeoutMs: settings.timeoutMs ?? options.defaultTimeoutMs ?? DEFAULT_TIMEOUT_MS,
    followRedirects: settings.followRedirects,
    maxRedirects: settings.maxRedirects,
    verifySsl: settings.verifySsl && options.defaultVerifySsl !== false,
    ...(authHeaders.length > 0 ? { authHeaderNames: authHeaders.map((header) => header.name) } : {}),
  };
  return { ok: true, spec, autoHeaders, hiddenHeaders, warnings, ...(digest ? { digest } : {}) };
}
