// One curl command line into one request, as the import dialog and the URL bar's paste use it.
import { HTTP_METHODS } from "../../schemas/fields";
import type { FormDataRow, KeyValueRow } from "../../schemas/rows";
import { paramsFromUrl, syncPathVariables } from "../../variables/url-parts";
import { detectRawLanguage, importName, makeRow } from "../convert";
import { isCurlCommand } from "../curl-command";
import { ImportBuilder } from "../import-builder";
import { ImportError } from "../import-error";
import type { ImportResult } from "../import-result";
import { readFlagRecords, SKIPPED_WITH_VALUE } from "./curl-options";
import { curlWords } from "./curl-words";

const MAX_TIMEOUT_MS = 600_000;
const MAX_REDIRECTS = 50;
const SCHEME_PREFIX = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;
const FORM_OPTION_START = /;(?=(?:type|filename|headers)=)/;
const URLENCODED_PAIRS = /^[^=&\s]+=[^&]*(?:&[^=&\s]+=[^&]*)*$/;

/**
 * A path named in a pasted command is never attached by itself: uploads are approved per path for the
 * whole device, so an earlier pick of the same path would let any pasted command send that file.
 */
const fileLeftForTheUser = (path: string) => `The file “${path}” named in the command was not attached: choose it for this request.`;

interface CurlState {
  url: string | null;
  method: string | null;
  headers: KeyValueRow[];
  dataPieces: string[];
  /** A body read from a file, kept as the file's name until the user chooses it. */
  fileBody: string | null;
  formRows: FormDataRow[];
  getMode: boolean;
  headMode: boolean;
  jsonMode: boolean;
  followRedirects: boolean;
  maxRedirects: number;
  verifySsl: boolean;
  timeoutMs: number | null;
  basic: { username: string; password: string } | null;
  bearer: string | null;
}

const encodeUrlComponentPlus = (text: string) => encodeURIComponent(text).replace(/%20/g, "+");

function decodeFormComponent(text: string): string {
  const spaced = text.replace(/\+/g, " ");
  try {
    return decodeURIComponent(spaced);
  } catch {
    return spaced;
  }
}

function addHeader(state: CurlState, value: string): void {
  if (!value.includes(":") && value.endsWith(";")) {
    state.headers.push(makeRow(value.slice(0, -1).trim(), ""));
    return;
  }
  const colon = value.indexOf(":");
  if (colon <= 0) return;
  const name = value.slice(0, colon).trim();
  const headerValue = value.slice(colon + 1).trim();
  if (name === "" || headerValue === "") return;
  state.headers.push(makeRow(name, headerValue));
}

function dataUrlencoded(value: string, warn: (text: string) => void): string | null {
  const at = value.indexOf("@");
  const equals = value.indexOf("=");
  if (at >= 0 && (equals < 0 || at < equals)) {
    warn("--data-urlencode values read from files were left out.");
    return null;
  }
  if (equals < 0) return encodeUrlComponentPlus(value);
  if (equals === 0) return encodeUrlComponentPlus(value.slice(1));
  return `${value.slice(0, equals)}=${encodeUrlComponentPlus(value.slice(equals + 1))}`;
}

function addFormRow(state: CurlState, value: string, withOptions: boolean, warn: (text: string) => void): void {
  const equals = value.indexOf("=");
  if (equals < 1) return;
  const name = value.slice(0, equals);
  let content = value.slice(equals + 1);
  let contentType = "";
  if (withOptions) {
    const optionsAt = content.search(FORM_OPTION_START);
    if (optionsAt >= 0) {
      for (const option of content.slice(optionsAt + 1).split(";")) {
        if (option.startsWith("type=")) contentType = option.slice("type=".length);
      }
      content = content.slice(0, optionsAt);
    }
  }
  const row = { ...makeRow(name, content), kind: "text" as const, filePath: null, contentType: contentType.slice(0, 255) };
  if (withOptions && content.startsWith("@")) {
    warn(fileLeftForTheUser(content.slice(1)));
    state.formRows.push({ ...row, value: "", kind: "file" });
  } else if (withOptions && content.startsWith("<")) {
    warn("Form fields read from files (name=<file) were imported as empty text fields.");
    state.formRows.push({ ...row, value: "" });
  } else {
    state.formRows.push(row);
  }
}

function applyFlags(text: string, warn: (text: string) => void): CurlState {
  const state: CurlState = {
    url: null, method: null, headers: [], dataPieces: [], fileBody: null, formRows: [], getMode: false,
    headMode: false, jsonMode: false, followRedirects: false, maxRedirects: 10, verifySsl: true,
    timeoutMs: null, basic: null, bearer: null,
  };
  const fileBody = (path: string) => {
    state.fileBody = path;
    warn(fileLeftForTheUser(path));
  };
  for (const { flag, value } of readFlagRecords(curlWords(text))) {
    switch (flag) {
      case null:
        state.url ??= value;
        break;
      case "--url":
        state.url = value;
        break;
      case "--request":
        state.method = value.toUpperCase();
        break;
      case "--header":
        addHeader(state, value);
        break;
      case "--data":
      case "--data-ascii":
      case "--data-binary":
        if (value.startsWith("@")) fileBody(value.slice(1));
        else state.dataPieces.push(value);
        break;
      case "--data-raw":
        state.dataPieces.push(value);
        break;
      case "--json":
        state.jsonMode = true;
        if (value.startsWith("@")) fileBody(value.slice(1));
        else state.dataPieces.push(value);
        break;
      case "--data-urlencode": {
        const piece = dataUrlencoded(value, warn);
        if (piece !== null) state.dataPieces.push(piece);
        break;
      }
      case "--form":
      case "--form-string":
        addFormRow(state, value, flag === "--form", warn);
        break;
      case "--user": {
        const colon = value.indexOf(":");
        state.basic = colon < 0 ? { username: value, password: "" } : { username: value.slice(0, colon), password: value.slice(colon + 1) };
        break;
      }
      case "--oauth2-bearer":
        state.bearer = value;
        break;
      case "--get":
        state.getMode = true;
        break;
      case "--head":
        state.headMode = true;
        break;
      case "--location":
        state.followRedirects = true;
        break;
      case "--insecure":
        state.verifySsl = false;
        break;
      case "--user-agent":
        state.headers.push(makeRow("User-Agent", value));
        break;
      case "--referer":
        state.headers.push(makeRow("Referer", value));
        break;
      case "--cookie":
        if (value.includes("=")) state.headers.push(makeRow("Cookie", value));
        else warn("Cookie files (-b file) were left out.");
        break;
      case "--max-time": {
        const seconds = Number(value);
        if (Number.isFinite(seconds) && seconds > 0) {
          state.timeoutMs = Math.min(MAX_TIMEOUT_MS, Math.max(1, Math.round(seconds * 1000)));
        }
        break;
      }
      case "--max-redirs": {
        const count = Number(value);
        if (value.trim() !== "" && Number.isInteger(count) && count >= 0) state.maxRedirects = Math.min(count, MAX_REDIRECTS);
        break;
      }
      case "--proxy":
        warn("Proxies (-x) aren’t supported; the request goes direct.");
        break;
      case "--cert":
      case "--key":
        warn("Client certificates (--cert/--key) aren’t supported yet.");
        break;
      case "--upload-file":
        fileBody(value);
        state.method ??= "PUT";
        break;
      default:
        if (SKIPPED_WITH_VALUE.has(flag)) warn(`${flag} isn’t supported and was left out.`);
    }
  }
  return state;
}

function requestBody(state: CurlState, dataText: string, contentType: string) {
  if (state.getMode) return { mode: "none" };
  if (state.formRows.length > 0) return { mode: "formdata", formdata: state.formRows };
  if (state.fileBody !== null) return { mode: "binary", binary: { filePath: null } };
  if (state.dataPieces.length === 0) return { mode: "none" };
  const effectiveType = state.jsonMode ? "application/json" : contentType;
  const language = detectRawLanguage(dataText, effectiveType);
  const formLike = effectiveType === "" || effectiveType.includes("application/x-www-form-urlencoded");
  if (language !== "json" && formLike && URLENCODED_PAIRS.test(dataText)) {
    const urlencoded = dataText.split("&").map((pair) => {
      const equals = pair.indexOf("=");
      return makeRow(decodeFormComponent(pair.slice(0, equals)), decodeFormComponent(pair.slice(equals + 1)));
    });
    return { mode: "urlencoded", urlencoded };
  }
  return { mode: "raw", raw: dataText, rawLanguage: language };
}

/** The request's name: the URL's path, or its host and port when the path is empty. */
function shortForm(url: string): string {
  const rest = url.split(/[?#]/, 1)[0]!.replace(SCHEME_PREFIX, "");
  const slash = rest.indexOf("/");
  const path = slash >= 0 ? rest.slice(slash) : "";
  return path !== "" && path !== "/" ? path : slash >= 0 ? rest.slice(0, slash) : rest;
}

const SUPPORTED_METHODS: ReadonlySet<string> = new Set(HTTP_METHODS);

export function importCurl(text: string): ImportResult {
  if (!isCurlCommand(text)) throw new ImportError("Not a cURL command.");
  const builder = new ImportBuilder();
  const warn = (warning: string) => builder.warn(warning);
  const state = applyFlags(text, warn);
  if (state.url === null) throw new ImportError("The cURL command has no URL.");

  const contentType = state.headers.find((row) => row.key.toLowerCase() === "content-type")?.value.toLowerCase() ?? "";
  if (state.jsonMode) {
    if (contentType === "") state.headers.push(makeRow("Content-Type", "application/json"));
    if (!state.headers.some((row) => row.key.toLowerCase() === "accept")) state.headers.push(makeRow("Accept", "application/json"));
  }
  const dataText = state.dataPieces.join(state.jsonMode ? "" : "&");
  let url = state.url;
  if (state.getMode && dataText !== "") url += (url.includes("?") ? "&" : "?") + dataText;

  const body = requestBody(state, dataText, contentType);
  const hasBodySource = state.formRows.length > 0 || state.fileBody !== null || (state.dataPieces.length > 0 && !state.getMode);
  let method = state.method ?? (state.headMode ? "HEAD" : state.getMode ? "GET" : hasBodySource ? "POST" : "GET");
  if (!SUPPORTED_METHODS.has(method)) {
    warn(`Method ${method} isn't supported; imported as GET.`);
    method = "GET";
  }

  const name = importName(shortForm(url), "Imported request");
  const auth =
    state.bearer !== null
      ? { type: "bearer", token: state.bearer }
      : state.basic !== null
        ? { type: "basic", ...state.basic }
        : { type: "inherit" };
  const added = builder.add(
    "request",
    null,
    {
      name,
      method,
      url,
      params: paramsFromUrl(url, []),
      pathVariables: syncPathVariables(url, []),
      headers: state.headers,
      body,
      auth,
      settings: {
        followRedirects: state.followRedirects,
        maxRedirects: state.maxRedirects,
        verifySsl: state.verifySsl,
        timeoutMs: state.timeoutMs,
      },
    },
    name,
  );
  if (added === null) throw new ImportError(builder.warnings[0] ?? "The command could not be read.");
  return { kind: "request", name, items: builder.items, warnings: builder.warnings };
}
