// An OpenAPI 3.0 or 3.1 description into one collection: a folder per tag, a request per operation.
import type { KeyValueRow, VariableRow } from "../../schemas/rows";
import { urlWithParams } from "../../variables/url-parts";
import { asText, detectRawLanguage, importName, isJsonObject, makeRow, makeVariable, truncateText } from "../convert";
import { ImportBuilder } from "../import-builder";
import { ImportError } from "../import-error";
import type { ImportResult } from "../import-result";
import { parseJsonOrYaml } from "../parse-json-or-yaml";
import { RefResolver } from "./ref-resolver";
import { EXAMPLE_TEXT_BUDGET, ExampleTextBudget } from "./example-text";
import { declaredExample, exampleFromSchema } from "./schema-example";
import { requirementName, SecuritySchemes, type ConvertedScheme } from "./security-schemes";

const METHODS = ["get", "put", "post", "delete", "options", "head", "patch"] as const;
const ROW_DESCRIPTION_MAX = 1_024;
const DESCRIPTION_MAX = 10_000;

/**
 * The version text of a document. YAML reads an unquoted `openapi: 3.1` as the number 3.1 and
 * `openapi: 3.0` as the number 3; those mean the versions their authors wrote.
 */
export function openApiVersion(doc: unknown): string | undefined {
  if (!isJsonObject(doc)) return undefined;
  const version = doc.openapi;
  if (typeof version === "string") return version;
  if (typeof version === "number" && Number.isFinite(version)) return Number.isInteger(version) ? `${version}.0` : String(version);
  return undefined;
}

const isSupportedVersion = (version: string) => /^3\.[01](?:\.|$)/.test(version);

const identifier = (name: string) => name.replace(/[^A-Za-z0-9_]/g, "_");
const rowDescription = (value: unknown) => truncateText(asText(value), ROW_DESCRIPTION_MAX);
const longDescription = (value: unknown) => truncateText(asText(value), DESCRIPTION_MAX);

function serverUrl(resolver: RefResolver, servers: unknown): string {
  if (!Array.isArray(servers) || servers.length === 0) return "";
  const server = resolver.obj(servers[0]);
  const variables = isJsonObject(server.variables) ? server.variables : {};
  const url = asText(server.url).replace(/\{([^}]*)\}/g, (written, name: string) =>
    Object.hasOwn(variables, name) ? asText(resolver.obj(variables[name]).default) : written,
  );
  return url.replace(/\/+$/, "");
}

class OpenApiImport {
  readonly builder = new ImportBuilder();
  readonly warn = (text: string) => this.builder.warn(text);
  readonly resolver: RefResolver;
  readonly schemes: SecuritySchemes;
  readonly variables: VariableRow[] = [];
  private readonly variableKeys = new Set<string>();
  private readonly examples: ExampleTextBudget;

  constructor(
    readonly doc: Record<string, unknown>,
    exampleTextBudget: number,
  ) {
    this.examples = new ExampleTextBudget(this.warn, exampleTextBudget);
    this.resolver = new RefResolver(doc, this.warn);
    const components = this.resolver.obj(doc.components);
    this.schemes = new SecuritySchemes(this.resolver.obj(components.securitySchemes), this.resolver, this.warn);
  }

  addVariables(rows: readonly VariableRow[]): void {
    for (const row of rows) {
      if (this.variableKeys.has(row.key)) continue;
      this.variableKeys.add(row.key);
      this.variables.push(row);
    }
  }

  /** A body's example: a text as it is, anything else as JSON indented by 2; "" once the budget is spent. */
  bodyText(value: unknown): string {
    return this.examples.write(value, true) ?? "";
  }

  /** A row's or parameter's example as `asText` writes it; "" once the budget is spent. */
  valueText(value: unknown): string {
    return this.examples.write(typeof value === "object" && value !== null ? value : asText(value), false) ?? "";
  }

  parameterValue(parameter: Record<string, unknown>): string {
    const declared = declaredExample(this.resolver, parameter);
    if (declared.found) return this.valueText(declared.value);
    const schema = this.resolver.obj(parameter.schema);
    const fromSchema = declaredExample(this.resolver, schema);
    if (fromSchema.found) return this.valueText(fromSchema.value);
    if (Object.hasOwn(schema, "default")) return this.valueText(schema.default);
    if (Array.isArray(schema.enum) && schema.enum.length > 0) return this.valueText(schema.enum[0]);
    return "";
  }

  /** An example made from a schema, or null; none is made once the budget is spent. */
  schemaExample(schema: unknown): unknown {
    return this.examples.spent ? null : exampleFromSchema(this.resolver, schema, this.warn);
  }

  propertyRows(schemaValue: unknown, fileRows: boolean) {
    const schema = this.resolver.obj(schemaValue);
    const properties = isJsonObject(schema.properties) ? schema.properties : {};
    const required = Array.isArray(schema.required) ? schema.required : [];
    return Object.entries(properties).map(([key, propertyValue]) => {
      const property = this.resolver.obj(propertyValue);
      const isFile = fileRows && (property.format === "binary" || property.format === "base64" || Object.hasOwn(property, "contentMediaType"));
      const example = isFile ? null : this.schemaExample(property);
      const row = makeRow(key, example === null ? "" : this.valueText(example), required.length === 0 || required.includes(key), rowDescription(property.description));
      return fileRows ? { ...row, kind: isFile ? "file" : "text", filePath: null, contentType: "" } : row;
    });
  }

  /** The body of an operation, and the Content-Type header it needs, if any. */
  requestBody(requestBodyValue: unknown): { body: Record<string, unknown>; contentType: string | null } {
    const content = this.resolver.obj(this.resolver.obj(requestBodyValue).content);
    const mediaTypes = Object.keys(content);
    const media = (type: string) => this.resolver.obj(content[type]);
    const json = mediaTypes.find((type) => /^application\/(?:[^;]*\+)?json(?:\s*;|$)/i.test(type.trim()));
    if (json !== undefined) {
      const declared = declaredExample(this.resolver, media(json));
      let example = declared.found ? declared.value : null;
      if (example === null || example === undefined) example = this.schemaExample(media(json).schema) ?? {};
      return { body: { mode: "raw", raw: this.bodyText(example), rawLanguage: "json" }, contentType: json };
    }
    const form = mediaTypes.find((type) => type.toLowerCase().startsWith("application/x-www-form-urlencoded"));
    if (form !== undefined) return { body: { mode: "urlencoded", urlencoded: this.propertyRows(media(form).schema, false) }, contentType: null };
    const multipart = mediaTypes.find((type) => type.toLowerCase().startsWith("multipart/form-data"));
    if (multipart !== undefined) return { body: { mode: "formdata", formdata: this.propertyRows(media(multipart).schema, true) }, contentType: null };
    const first = mediaTypes[0];
    if (first === undefined) return { body: { mode: "none" }, contentType: null };
    const lower = first.toLowerCase();
    if (lower.includes("octet-stream") || /^(?:image|audio|video)\//.test(lower)) {
      return { body: { mode: "binary", binary: { filePath: null } }, contentType: first };
    }
    const declared = declaredExample(this.resolver, media(first));
    const raw = declared.found ? this.bodyText(declared.value) : "";
    return { body: { mode: "raw", raw, rawLanguage: detectRawLanguage(raw, first) }, contentType: first };
  }

  operationAuth(operation: Record<string, unknown>, defaultName: string | undefined): Record<string, unknown> {
    if (!Object.hasOwn(operation, "security")) return { type: "inherit" };
    const name = requirementName(operation.security);
    if (name === undefined) return { type: "none" };
    if (name === defaultName) return { type: "inherit" };
    const converted = this.schemes.get(name);
    if (converted.auth === null) return { type: "inherit" };
    this.addVariables(converted.variables);
    return converted.auth;
  }
}

function firstTag(operation: Record<string, unknown>): string | undefined {
  return Array.isArray(operation.tags) ? operation.tags.find((tag): tag is string => typeof tag === "string") : undefined;
}

/** `exampleTextBudget`: the characters of example text the import may write (tests make it small). */
export function importOpenApi(input: unknown, exampleTextBudget = EXAMPLE_TEXT_BUDGET): ImportResult {
  const doc = typeof input === "string" ? parseJsonOrYaml(input) : input;
  if (isJsonObject(doc) && typeof doc.swagger === "string") {
    throw new ImportError("Swagger 2.0 isn’t supported; convert it to OpenAPI 3 first.");
  }
  const version = openApiVersion(doc);
  if (!isJsonObject(doc) || version === undefined) throw new ImportError("Not an OpenAPI document.");
  if (!isSupportedVersion(version)) throw new ImportError(`OpenAPI ${version} isn’t supported (3.0 and 3.1 are).`);

  const run = new OpenApiImport(doc, exampleTextBudget);
  const { resolver, builder } = run;
  const defaultName = requirementName(doc.security) ?? run.schemes.firstName();
  const defaultScheme: ConvertedScheme | undefined = defaultName === undefined ? undefined : run.schemes.get(defaultName);

  run.addVariables([makeVariable("baseUrl", serverUrl(resolver, doc.servers))]);
  run.addVariables(defaultScheme?.variables ?? []);
  const info = resolver.obj(doc.info);
  const collectionName = importName(info.title, "Imported API");
  const collectionId = builder.add("collection", null, {
    name: collectionName,
    description: longDescription(info.description),
    auth: defaultScheme?.auth ?? { type: "none" },
    variables: run.variables,
  });
  if (collectionId === null) throw new ImportError(builder.warnings[0] ?? "The document could not be read.");

  const paths = Object.entries(resolver.obj(doc.paths)).map(([key, item]) => [key, resolver.obj(item)] as const);
  const operationsOf = (item: Record<string, unknown>) =>
    METHODS.flatMap((method) => (isJsonObject(item[method]) ? [[method, item[method] as Record<string, unknown>] as const] : []));

  // Folders: declared tags that are used, in declared order, then used tags nobody declared.
  const usedTags: string[] = [];
  for (const [, item] of paths) {
    for (const [, operation] of operationsOf(item)) {
      const tag = firstTag(operation);
      if (tag !== undefined && !usedTags.includes(tag)) usedTags.push(tag);
    }
  }
  const declaredTags = new Map<string, Record<string, unknown>>();
  for (const tagValue of Array.isArray(doc.tags) ? doc.tags : []) {
    const tag = resolver.obj(tagValue);
    if (typeof tag.name === "string" && !declaredTags.has(tag.name)) declaredTags.set(tag.name, tag);
  }
  const folderOrder = [...[...declaredTags.keys()].filter((tag) => usedTags.includes(tag)), ...usedTags.filter((tag) => !declaredTags.has(tag))];
  const folders = new Map<string, string | null>();
  for (const tag of folderOrder) {
    folders.set(tag, builder.add("folder", collectionId, { name: importName(tag, "Tag"), description: longDescription(declaredTags.get(tag)?.description) }));
  }

  let requests = 0;
  for (const [pathKey, item] of paths) {
    const common = Array.isArray(item.parameters) ? item.parameters.map((p) => resolver.obj(p)) : [];
    if (isJsonObject(item.trace)) run.warn("TRACE operations were skipped.");
    for (const [method, operation] of operationsOf(item)) {
      const own = Array.isArray(operation.parameters) ? operation.parameters.map((p) => resolver.obj(p)) : [];
      const byPlace = new Map<string, Record<string, unknown>>();
      for (const parameter of [...common, ...own]) byPlace.set(`${asText(parameter.in)}\u0000${asText(parameter.name)}`, parameter);
      const params: KeyValueRow[] = [];
      const headers: KeyValueRow[] = [];
      const pathVariables: KeyValueRow[] = [];
      for (const parameter of byPlace.values()) {
        const name = asText(parameter.name);
        const row = makeRow(name, run.parameterValue(parameter), parameter.required === true, rowDescription(parameter.description));
        switch (parameter.in) {
          case "query":
            params.push(row);
            break;
          case "header":
            headers.push(row);
            break;
          case "path":
            pathVariables.push({ ...row, key: identifier(name), enabled: true });
            break;
          case "cookie":
            run.warn("Cookie parameters were left out (add them as a Cookie header).");
            break;
        }
      }
      const path = pathKey.replace(/\{([^}]*)\}/g, (_written, name: string) => `:${identifier(name)}`);
      const url = urlWithParams(`{{baseUrl}}${path}`, params);

      let body: Record<string, unknown> = { mode: "none" };
      if (Object.hasOwn(operation, "requestBody")) {
        const built = run.requestBody(operation.requestBody);
        body = built.body;
        if (built.contentType !== null && !headers.some((row) => row.key.toLowerCase() === "content-type")) {
          headers.push(makeRow("Content-Type", built.contentType));
        }
      }
      const upper = method.toUpperCase();
      const named = Object.hasOwn(operation, "summary") ? operation.summary : operation.operationId;
      const name = importName(named, `${upper} ${pathKey}`);
      const tag = firstTag(operation);
      const parent = (tag !== undefined ? folders.get(tag) : undefined) ?? collectionId;
      const added = builder.add(
        "request",
        parent,
        { name, description: longDescription(operation.description), method: upper, url, params, pathVariables, headers, body, auth: run.operationAuth(operation, defaultName) },
        name,
      );
      if (added !== null) requests++;
    }
  }
  if (requests === 0) run.warn("The document has no operations.");

  // Operation-level schemes may have added variables after the collection was made.
  const collection = builder.items[0]!;
  collection.payload = { ...collection.payload, variables: run.variables } as typeof collection.payload;
  return { kind: "collection", name: collectionName, items: builder.items, warnings: builder.warnings };
}
