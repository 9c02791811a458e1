import type { FormDataRow, KeyValueRow, VariableRow } from "../schemas/rows";
import type { BodyDefinition, Scripts } from "../schemas/request-parts";
import type { RequestAuth } from "../schemas/request-auth";
import type { CollectionPayload, ExamplePayload, FolderPayload, ItemPayload, RequestPayload } from "../schemas/payloads";
import type { ItemType } from "../schemas/fields";
import { SCHEME_PREFIX } from "../variables/url-parts";
import { renameIdentifier } from "./rename-identifier";
import { POSTMAN_COLLECTION_V21_SCHEMA } from "./postman-schema-urls";
import { orderedChildren, type OrderedItem } from "./subtree";

/** An item with the validated payload of its type, as the exporters read it. */
export interface PayloadItem extends OrderedItem {
  type: ItemType;
  payload: ItemPayload;
}

type Json = Record<string, unknown>;

/** Adds the key only when the value is there: optional keys are left out, not written empty. */
function withOptional(target: Json, key: string, value: unknown): Json {
  if (value !== undefined) target[key] = value;
  return target;
}

const nonEmpty = (text: string) => (text === "" ? undefined : text);

function rowRecord(row: KeyValueRow): Json {
  const record: Json = { key: row.key, value: row.value };
  withOptional(record, "description", nonEmpty(row.description));
  return withOptional(record, "disabled", row.enabled ? undefined : true);
}

const PORT_SUFFIX = /^(.*):(\d+)$/;

/** The URL as stored in `raw`, and its parts as far as they can be read from the text. */
export function postmanUrl(url: string, params: readonly KeyValueRow[], pathVariables: readonly KeyValueRow[]): Json {
  const cut = url.search(/[?#]/);
  let rest = cut === -1 ? url : url.slice(0, cut);
  const record: Json = { raw: url };
  const scheme = SCHEME_PREFIX.exec(rest);
  if (scheme) {
    record.protocol = scheme[0].slice(0, -3);
    rest = rest.slice(scheme[0].length);
  }
  const slash = rest.indexOf("/");
  let host = slash === -1 ? rest : rest.slice(0, slash);
  const path = slash === -1 ? "" : rest.slice(slash + 1);
  let port: string | undefined;
  const portMatch = host.includes("{{") ? null : PORT_SUFFIX.exec(host);
  if (portMatch) {
    host = portMatch[1]!;
    port = portMatch[2]!;
  }
  record.host = host.includes("{{") ? [host] : host.split(".");
  withOptional(record, "port", port);
  withOptional(record, "path", path === "" ? undefined : path.split("/"));
  withOptional(record, "query", params.length ? params.map(rowRecord) : undefined);
  return withOptional(record, "variable", pathVariables.length ? pathVariables.map(rowRecord) : undefined);
}

function formDataRecord(row: FormDataRow): Json {
  const record: Json = { key: row.key };
  if (row.kind === "file") Object.assign(record, { type: "file", src: row.filePath ?? "" });
  else Object.assign(record, { type: "text", value: row.value });
  withOptional(record, "contentType", nonEmpty(row.contentType));
  withOptional(record, "description", nonEmpty(row.description));
  return withOptional(record, "disabled", row.enabled ? undefined : true);
}

export function postmanBody(body: BodyDefinition): Json | undefined {
  switch (body.mode) {
    case "none":
      return undefined;
    case "raw":
      return { mode: "raw", raw: body.raw, options: { raw: { language: body.rawLanguage } } };
    case "urlencoded":
      return { mode: "urlencoded", urlencoded: body.urlencoded.map(rowRecord) };
    case "formdata":
      return { mode: "formdata", formdata: body.formdata.map(formDataRecord) };
    case "binary":
      return { mode: "file", file: { src: body.binary.filePath ?? "" } };
  }
}

const OAUTH2_GRANTS = {
  authorization_code: "authorization_code",
  authorization_code_pkce: "authorization_code_with_pkce",
  client_credentials: "client_credentials",
  password: "password_credentials",
} as const;

const stringParams = (entries: [string, string][]) => entries.map(([key, value]) => ({ key, value, type: "string" }));

function authParams(auth: Exclude<RequestAuth, { type: "inherit" | "none" }>): Json[] {
  switch (auth.type) {
    case "bearer":
      return stringParams([["token", auth.token]]);
    case "basic":
      return stringParams([["username", auth.username], ["password", auth.password]]);
    case "apikey":
      return stringParams([["key", auth.key], ["value", auth.value], ["in", auth.in]]);
    case "digest":
      return [
        ...stringParams([
          ["username", auth.username],
          ["password", auth.password],
          ["realm", auth.realm],
          ["nonce", auth.nonce],
          ["algorithm", auth.algorithm],
          ["qop", auth.qop],
          ["nc", auth.nc],
          ["clientNonce", auth.cnonce],
          ["opaque", auth.opaque],
        ]),
        { key: "disableRetryRequest", value: auth.disableRetry, type: "boolean" },
      ];
    case "oauth2":
      return stringParams([
        ["grant_type", OAUTH2_GRANTS[auth.grantType]],
        ["authUrl", auth.authUrl],
        ["accessTokenUrl", auth.accessTokenUrl],
        ["clientId", auth.clientId],
        ["clientSecret", auth.clientSecret],
        ["scope", auth.scope],
        ["username", auth.username],
        ["password", auth.password],
        ["redirect_uri", auth.callbackUrl],
        ["state", auth.state],
        ["client_authentication", auth.clientAuthentication],
        ["headerPrefix", auth.headerPrefix],
        ["addTokenTo", auth.addTokenTo === "query" ? "queryParams" : "header"],
        ["tokenName", auth.tokenName],
      ]);
  }
}

/** Nothing for inherited auth: Postman then inherits as well. */
export function postmanAuth(auth: RequestAuth): Json | undefined {
  if (auth.type === "inherit") return undefined;
  if (auth.type === "none") return { type: "noauth" };
  return { type: auth.type, [auth.type]: authParams(auth) };
}

function scriptEvent(listen: string, text: string): Json {
  return { listen, script: { type: "text/javascript", exec: renameIdentifier(text, "vn", "pm").split("\n") } };
}

/** The script API object is `vn` here and `pm` in Postman. */
export function postmanEvents(scripts: Scripts): Json[] | undefined {
  const events: Json[] = [];
  if (scripts.preRequest.trim() !== "") events.push(scriptEvent("prerequest", scripts.preRequest));
  if (scripts.postResponse.trim() !== "") events.push(scriptEvent("test", scripts.postResponse));
  return events.length ? events : undefined;
}

interface RequestParts {
  method: string;
  url: string;
  params: readonly KeyValueRow[];
  pathVariables: readonly KeyValueRow[];
  headers: readonly KeyValueRow[];
  body: BodyDefinition;
  auth?: RequestAuth;
  description?: string;
}

function requestRecord(parts: RequestParts): Json {
  const record: Json = { method: parts.method, header: parts.headers.map(rowRecord) };
  withOptional(record, "body", postmanBody(parts.body));
  record.url = postmanUrl(parts.url, parts.params, parts.pathVariables);
  withOptional(record, "auth", parts.auth && postmanAuth(parts.auth));
  return withOptional(record, "description", nonEmpty(parts.description ?? ""));
}

function exampleRecord(example: ExamplePayload): Json {
  const record: Json = {
    name: example.name,
    originalRequest: requestRecord({ ...example.request, params: [], pathVariables: [] }),
    status: example.response.statusText,
    code: example.response.status,
    header: example.response.headers.map(({ key, value }) => ({ key, value })),
    body: example.response.bodyEncoding === "utf8" ? example.response.body : "",
  };
  return withOptional(record, "responseTime", example.response.responseTimeMs ?? undefined);
}

function variableRecord(row: VariableRow): Json {
  const record: Json = { key: row.key, value: row.value, type: row.secret ? "secret" : "string" };
  withOptional(record, "description", nonEmpty(row.description));
  return withOptional(record, "disabled", row.enabled ? undefined : true);
}

/** A Postman Collection v2.1 document of the collection `collectionId` and everything below it. */
export function exportPostmanCollection(items: readonly PayloadItem[], collectionId: string): Json {
  const collection = items.find((item) => item.id === collectionId && item.type === "collection");
  if (!collection) throw new Error("Collection not found");
  const groups = orderedChildren(items);
  const visited = new Set<string>([collection.id]);

  const convertChildren = (parentId: string): Json[] => {
    const converted: Json[] = [];
    for (const child of groups.get(parentId) ?? []) {
      if (visited.has(child.id)) continue;
      visited.add(child.id);
      const record = convertItem(child);
      if (record) converted.push(record);
    }
    return converted;
  };

  const convertItem = (item: PayloadItem): Json | undefined => {
    if (item.type === "folder") {
      const folder = item.payload as FolderPayload;
      const record: Json = { name: folder.name };
      withOptional(record, "description", nonEmpty(folder.description));
      record.item = convertChildren(item.id);
      withOptional(record, "auth", postmanAuth(folder.auth));
      return withOptional(record, "event", postmanEvents(folder.scripts));
    }
    if (item.type === "request") {
      const request = item.payload as RequestPayload;
      const record: Json = { name: request.name };
      withOptional(record, "event", postmanEvents(request.scripts));
      record.request = requestRecord(request);
      record.response = (groups.get(item.id) ?? [])
        .filter((child) => child.type === "example")
        .map((child) => exampleRecord(child.payload as ExamplePayload));
      return record;
    }
    return undefined;
  };

  const payload = collection.payload as CollectionPayload;
  const info: Json = { _postman_id: collection.id, name: payload.name };
  withOptional(info, "description", nonEmpty(payload.description));
  info.schema = POSTMAN_COLLECTION_V21_SCHEMA;
  const document: Json = { info, item: convertChildren(collection.id) };
  withOptional(document, "auth", postmanAuth(payload.auth));
  withOptional(document, "event", postmanEvents(payload.scripts));
  document.variable = payload.variables.map(variableRecord);
  return document;
}
