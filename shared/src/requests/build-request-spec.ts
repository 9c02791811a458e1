// From the request as the user edits it to the wire request of `http_send`, with the headers the
// user did not type and the warnings about settings that were overridden. Pure: sends and stores nothing.
import { bytesToBase64 } from "../crypto/base64";
import { clientNonce, digestHeader, digestUri } from "../digest/digest-response";
import type { RequestAuth } from "../schemas/request-auth";
import type { RequestPayload } from "../schemas/payloads";
import type { DynamicSources } from "../variables/dynamic-variables";
import { createVariableLookup, type VariableLookup } from "../variables/lookup";
import { percentEncodeComponent } from "../variables/percent-encoding";
import { RESOLUTION_LIMIT_WARNING, resolveVariablesDetailed, unresolvedVariables } from "../variables/resolve";
import { fillPathVariables, splitUrl } from "../variables/url-parts";
import { encodeUrl, ensureScheme } from "./encode-url";
import type { HttpHeader, HttpRequestSpec, RequestBody } from "./http-records";
import { authTypeLabels, FORM_URLENCODED, rawLanguageContentTypes } from "./request-constants";
import { formEncode, toWireBody } from "./wire-body";

export type BuildableRequest = Pick<
  RequestPayload,
  "method" | "url" | "params" | "pathVariables" | "headers" | "body" | "auth" | "settings"
>;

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
  /** Random source and clock of the dynamic variables. */
  sources?: DynamicSources;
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

export const buildWarnings = {
  manualHeader: (name: string, auth: RequestAuth["type"]) =>
    `${name} header is set manually; the ${authTypeLabels[auth]} auth is not applied.`,
  manualQueryParam: (key: string) => `Query param “${key}” is set manually; the API Key auth is not applied.`,
  formDataContentType: "Content-Type is set automatically for form-data; your header is ignored.",
  digestNeedsNonce: "Digest Auth: “Disable retrying” needs a nonce; the request is sent without auth.",
  digestQopUnsupported: (qop: string) =>
    `Digest Auth: the stored qop “${qop}” cannot be answered; the request is sent without auth.`,
  resolutionLimit: RESOLUTION_LIMIT_WARNING,
} as const;

type Resolve = (text: string) => string;

function resolveAuth(auth: RequestAuth, resolve: Resolve): RequestAuth {
  switch (auth.type) {
    case "bearer":
      return { ...auth, token: resolve(auth.token) };
    case "basic":
      return { ...auth, username: resolve(auth.username), password: resolve(auth.password) };
    case "apikey":
      return { ...auth, key: resolve(auth.key), value: resolve(auth.value) };
    case "digest":
      return {
        ...auth,
        ...Object.fromEntries(
          (["username", "password", "realm", "nonce", "qop", "nc", "cnonce", "opaque"] as const).map((field) => [
            field,
            resolve(auth[field]),
          ]),
        ),
      };
    case "oauth2":
      return { ...auth, headerPrefix: resolve(auth.headerPrefix) };
    default:
      return auth;
  }
}

/** The request with every field that may hold references resolved. */
function resolveRequest(request: BuildableRequest, resolve: Resolve): BuildableRequest {
  const enabledPair = <T extends { enabled: boolean; key: string; value: string }>(row: T): T =>
    row.enabled ? { ...row, key: resolve(row.key), value: resolve(row.value) } : row;
  const { body } = request;
  return {
    ...request,
    url: resolve(request.url),
    params: request.params.map(enabledPair),
    headers: request.headers.map(enabledPair),
    pathVariables: request.pathVariables.map((row) => ({ ...row, value: resolve(row.value) })),
    body: {
      ...body,
      raw: resolve(body.raw),
      urlencoded: body.urlencoded.map(enabledPair),
      formdata: body.formdata.map((row) => {
        const resolved = enabledPair(row);
        return resolved.filePath === null ? resolved : { ...resolved, filePath: resolve(resolved.filePath) };
      }),
      binary: { filePath: body.binary.filePath === null ? null : resolve(body.binary.filePath) },
    },
  };
}

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
const holds = (headers: readonly HttpHeader[], name: string) => headers.some((header) => sameName(header.name, name));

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

function invalidUrl(written: string, lookup: VariableLookup): SpecBuildResult {
  const unresolved = unresolvedVariables(written, lookup);
  const names = unresolved.length > 0 ? ` (unresolved: ${unresolved.map((name) => `{{${name}}}`).join(", ")})` : "";
  return { ok: false, error: "invalid_url", message: `Invalid URL: ${written}${names}` };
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
  if (host === null) return invalidUrl(written, lookup ?? createVariableLookup());

  let userHeaders: HttpHeader[] = resolved.headers
    .filter((row) => row.enabled && row.key.trim() !== "")
    .map((row) => ({ name: row.key.trim(), value: row.value }));

  const body = toWireBody(resolved);
  if (body.kind === "multipart" && holds(userHeaders, "Content-Type")) {
    userHeaders = userHeaders.filter((header) => !sameName(header.name, "Content-Type"));
    warnings.push(buildWarnings.formDataContentType);
  }

  const authHeaders: HttpHeader[] = [];
  const hiddenHeaders: HiddenHeader[] = [];
  const offerAuthHeader = (name: string, value: string) => {
    if (holds(userHeaders, name)) {
      warnings.push(buildWarnings.manualHeader(name, auth.type));
      return;
    }
    authHeaders.push({ name, value });
    hiddenHeaders.push({ name, value, source: "auth" });
  };
  let digest: { username: string; password: string } | undefined;

  switch (auth.type) {
    case "bearer":
      if (auth.token !== "") offerAuthHeader("Authorization", `Bearer ${auth.token}`);
      break;
    case "basic":
      if (auth.username !== "" || auth.password !== "") {
        offerAuthHeader("Authorization", `Basic ${basicAuthValue(auth.username, auth.password)}`);
      }
      break;
    case "apikey":
      if (auth.in === "header" && auth.key !== "") offerAuthHeader(auth.key, auth.value);
      break;
    case "oauth2":
      if (auth.addTokenTo === "header" && token !== "") {
        const prefix = auth.headerPrefix.trim();
        offerAuthHeader("Authorization", prefix === "" ? token : `${prefix} ${token}`);
      }
      break;
    case "digest": {
      if (auth.username === "" && auth.password === "") break;
      if (!auth.disableRetry) {
        if (holds(userHeaders, "Authorization")) warnings.push(buildWarnings.manualHeader("Authorization", "digest"));
        else digest = { username: auth.username, password: auth.password };
        break;
      }
      if (auth.nonce === "") {
        warnings.push(buildWarnings.digestNeedsNonce);
        break;
      }
      const qop = auth.qop.split(",")[0]!.trim();
      if (qop !== "" && qop.toLowerCase() !== "auth") {
        warnings.push(buildWarnings.digestQopUnsupported(qop));
        break;
      }
      const answered = qop === "" ? "" : "auth";
      offerAuthHeader(
        "Authorization",
        digestHeader({
          username: auth.username,
          password: auth.password,
          method: resolved.method,
          uri: digestUri(url),
          realm: auth.realm,
          nonce: auth.nonce,
          algorithm: auth.algorithm,
          opaque: auth.opaque,
          qop: answered,
          nc: answered === "" ? "" : auth.nc || "00000001",
          cnonce: answered === "" ? "" : auth.cnonce || clientNonce(options.sources?.randomBytes),
        }),
      );
      break;
    }
    default:
      break;
  }

  const present = (name: string) => holds(userHeaders, name) || holds(authHeaders, name);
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
  };
  return { ok: true, spec, autoHeaders, hiddenHeaders, warnings, ...(digest ? { digest } : {}) };
}

/** Standard padded base64 of the UTF-8 bytes of `user:password`. */
export function basicAuthValue(user: string, password: string): string {
  return bytesToBase64(new TextEncoder().encode(`${user}:${password}`));
}
