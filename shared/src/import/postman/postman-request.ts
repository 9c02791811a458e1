import { HTTP_METHODS, type HttpMethod } from "../../schemas/fields";
import type { FormDataRow, KeyValueRow } from "../../schemas/rows";
import { paramsFromUrl, syncPathVariables } from "../../variables/url-parts";
import { asText, detectRawLanguage, importDescription, isJsonObject, makeRow, objectEntries, truncateText } from "../convert";
import type { Warn } from "./postman-auth";

/** A body as the builder gets it: the payload schema fills the other modes' defaults. */
export type ImportedBody = { mode: string } & Record<string, unknown>;

const CONTENT_TYPE_MAX = 255;

/** Rows of headers, query entries, path variables and url-encoded fields: enabled unless `disabled`. */
function rowOf(entry: Record<string, unknown>): KeyValueRow {
  return makeRow(asText(entry.key), asText(entry.value), entry.disabled !== true, importDescription(entry.description));
}

const rowsOf = (list: unknown) => objectEntries(list).map(rowOf);

const joined = (value: unknown, separator: string) =>
  Array.isArray(value) ? value.map(asText).join(separator) : asText(value);

/** A URL object without `raw`, written out from its parts; only enabled query entries count. */
function assembleUrl(url: Record<string, unknown>): string {
  const protocol = asText(url.protocol);
  const port = asText(url.port);
  const path = joined(url.path, "/").replace(/^\//, "");
  const query = objectEntries(url.query)
    .filter((entry) => entry.disabled !== true)
    .map((entry) => (entry.value === null || entry.value === undefined ? asText(entry.key) : `${asText(entry.key)}=${asText(entry.value)}`));
  return (
    (protocol ? `${protocol}://` : "") +
    joined(url.host, ".") +
    (port ? `:${port}` : "") +
    (path ? `/${path}` : "") +
    (query.length ? `?${query.join("&")}` : "")
  );
}

export interface ImportedUrl {
  raw: string;
  /** The query entries as rows, disabled ones included; null when the document has no query list. */
  query: KeyValueRow[] | null;
  pathVariables: KeyValueRow[];
}

export function importPostmanUrl(url: unknown): ImportedUrl {
  if (!isJsonObject(url)) return { raw: asText(url), query: null, pathVariables: [] };
  const raw = asText(url.raw) || assembleUrl(url);
  const variables = objectEntries(url.variable).map((entry) => rowOf({ ...entry, key: entry.key ?? entry.id }));
  return { raw, query: Array.isArray(url.query) ? rowsOf(url.query) : null, pathVariables: variables };
}

function contentTypeOf(headers: readonly KeyValueRow[]): string {
  return headers.find((row) => row.enabled && row.key.toLowerCase() === "content-type")?.value ?? "";
}

function formDataRowOf(entry: Record<string, unknown>, warn: Warn): FormDataRow {
  const isFile = entry.type === "file";
  // A path picked on another machine means nothing here, so the file has to be chosen again.
  if (isFile) warn("File fields in form-data bodies need their files chosen again.");
  return {
    ...makeRow(asText(entry.key), isFile ? "" : asText(entry.value), entry.disabled !== true, importDescription(entry.description)),
    kind: isFile ? "file" : "text",
    filePath: null,
    contentType: truncateText(asText(entry.contentType), CONTENT_TYPE_MAX),
  };
}

function graphqlVariables(value: unknown): unknown {
  if (!value) return {};
  const text = asText(value);
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export function importPostmanBody(body: unknown, headers: readonly KeyValueRow[], warn: Warn): ImportedBody {
  if (!isJsonObject(body)) return { mode: "none" };
  switch (body.mode) {
    case "raw": {
      const raw = asText(body.raw);
      const options = isJsonObject(body.options) && isJsonObject(body.options.raw) ? body.options.raw : {};
      return { mode: "raw", raw, rawLanguage: detectRawLanguage(raw, contentTypeOf(headers), asText(options.language)) };
    }
    case "urlencoded":
      return { mode: "urlencoded", urlencoded: rowsOf(body.urlencoded) };
    case "formdata":
      return { mode: "formdata", formdata: objectEntries(body.formdata).map((entry) => formDataRowOf(entry, warn)) };
    case "file":
      warn("Binary (file) bodies need their files chosen again.");
      return { mode: "binary", binary: { filePath: null } };
    case "graphql": {
      const graphql = isJsonObject(body.graphql) ? body.graphql : {};
      warn("GraphQL bodies were imported as raw JSON ({ query, variables }).");
      const raw = JSON.stringify({ query: asText(graphql.query), variables: graphqlVariables(graphql.variables) }, null, 2);
      return { mode: "raw", raw, rawLanguage: "json" };
    }
    default:
      return { mode: "none" };
  }
}

export interface ImportedRequest {
  method: HttpMethod;
  url: string;
  params: KeyValueRow[];
  pathVariables: KeyValueRow[];
  headers: KeyValueRow[];
  body: ImportedBody;
  /** The request record itself, for its auth and description. */
  record: Record<string, unknown>;
}

const METHODS: ReadonlySet<string> = new Set(HTTP_METHODS);

function importMethod(value: unknown, warn: Warn): HttpMethod {
  const method = asText(value).toUpperCase() || "GET";
  if (METHODS.has(method)) return method as HttpMethod;
  warn(`Method ${method} isn't supported; those requests were imported as GET.`);
  return "GET";
}

export function importPostmanRequest(request: unknown, warn: Warn): ImportedRequest {
  const record = isJsonObject(request) ? request : { url: typeof request === "string" ? request : "" };
  const headers = rowsOf(record.header);
  const url = importPostmanUrl(record.url);
  return {
    method: importMethod(record.method, warn),
    url: url.raw,
    params: url.query ?? paramsFromUrl(url.raw, []),
    pathVariables: syncPathVariables(url.raw, url.pathVariables),
    headers,
    body: importPostmanBody(record.body, headers, warn),
    record,
  };
}
