import { asText, importDescription, importName, isJsonObject, makeVariable, objectEntries, parseJson, truncateText } from "../convert";
import { ImportBuilder } from "../import-builder";
import { ImportError } from "../import-error";
import type { ImportResult } from "../import-result";
import { importPostmanAuth } from "./postman-auth";
import { importPostmanRequest } from "./postman-request";
import { importPostmanScripts } from "./postman-scripts";

const SUPPORTED_SCHEMA = /v2\.[01]\.\d/;
const STATUS_TEXT_MAX = 200;

/** A number given as a number or as text; anything else is not a number. */
function numberOf(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") return Number(value);
  return Number.NaN;
}

const isStatusCode = (status: number) => Number.isInteger(status) && status >= 100 && status <= 599;

function addExamples(builder: ImportBuilder, requestId: string, entry: Record<string, unknown>): void {
  const warn = (text: string) => builder.warn(text);
  for (const response of objectEntries(entry.response)) {
    const status = numberOf(response.code);
    const name = importName(response.name, "Example");
    if (!isStatusCode(status)) {
      warn(`Examples without a valid status code were skipped ("${name}").`);
      continue;
    }
    const original = response.originalRequest ?? entry.request;
    const request = importPostmanRequest(original, warn);
    const responseTime = numberOf(response.responseTime);
    const example = {
      name,
      request: { method: request.method, url: request.url, headers: request.headers, body: request.body },
      response: {
        status,
        statusText: truncateText(asText(response.status), STATUS_TEXT_MAX),
        headers: objectEntries(response.header).map((header) => ({ key: asText(header.key), value: asText(header.value) })),
        body: asText(response.body),
        responseTimeMs: Number.isInteger(responseTime) && responseTime >= 0 ? responseTime : null,
      },
    };
    builder.add("example", requestId, example, name);
  }
}

function addRequest(builder: ImportBuilder, parentId: string, entry: Record<string, unknown>): void {
  const warn = (text: string) => builder.warn(text);
  const request = importPostmanRequest(entry.request, warn);
  const name = importName(entry.name, `${request.method} ${request.url}`);
  const payload = {
    name,
    description: importDescription(request.record.description),
    method: request.method,
    url: request.url,
    params: request.params,
    pathVariables: request.pathVariables,
    headers: request.headers,
    body: request.body,
    auth: importPostmanAuth(request.record.auth, "inherit", warn),
    scripts: importPostmanScripts(entry.event),
  };
  const id = builder.add("request", parentId, payload, name);
  if (id !== null) addExamples(builder, id, entry);
}

interface PendingList {
  entries: Record<string, unknown>[];
  next: number;
  parentId: string;
}

/**
 * Walks the item lists in document order with an explicit stack, so a hostile nesting depth cannot
 * exhaust the call stack; folders below the depth limit are flattened into their parent.
 */
function addItems(builder: ImportBuilder, collectionId: string, items: unknown): void {
  const warn = (text: string) => builder.warn(text);
  const stack: PendingList[] = [{ entries: objectEntries(items), next: 0, parentId: collectionId }];
  while (stack.length) {
    const list = stack[stack.length - 1]!;
    const entry = list.entries[list.next++];
    if (!entry) {
      stack.pop();
      continue;
    }
    if (Array.isArray(entry.item)) {
      if (!builder.canNestFolder(list.parentId)) {
        warn("Folders nested more than 8 deep were flattened into their parent.");
        stack.push({ entries: objectEntries(entry.item), next: 0, parentId: list.parentId });
        continue;
      }
      const name = importName(entry.name, "Folder");
      const folder = {
        name,
        description: importDescription(entry.description),
        auth: importPostmanAuth(entry.auth, "inherit", warn),
        scripts: importPostmanScripts(entry.event),
      };
      const folderId = builder.add("folder", list.parentId, folder, name);
      if (folderId !== null) stack.push({ entries: objectEntries(entry.item), next: 0, parentId: folderId });
    } else if (entry.request !== undefined && entry.request !== null) {
      addRequest(builder, list.parentId, entry);
    }
  }
}

/** Reads a Postman Collection v2.0 or v2.1 document (or its JSON text) into one collection. */
export function importPostmanCollection(input: unknown): ImportResult {
  const doc = typeof input === "string" ? parseJson(input) : input;
  if (!isJsonObject(doc) || !isJsonObject(doc.info)) throw new ImportError("Not a Postman collection.");
  const schema = asText(doc.info.schema);
  if (schema !== "" && !SUPPORTED_SCHEMA.test(schema)) {
    throw new ImportError("Only Postman Collection v2.0 and v2.1 can be imported (export as v2.1).");
  }

  const builder = new ImportBuilder();
  const warn = (text: string) => builder.warn(text);
  const name = importName(doc.info.name, "Imported collection");
  const collection = {
    name,
    description: importDescription(doc.info.description),
    auth: importPostmanAuth(doc.auth, "none", warn),
    variables: objectEntries(doc.variable).map((variable) =>
      makeVariable(asText(variable.key ?? variable.id), asText(variable.value), {
        enabled: variable.disabled !== true,
        secret: variable.type === "secret",
        description: importDescription(variable.description),
      }),
    ),
    scripts: importPostmanScripts(doc.event),
  };
  const collectionId = builder.add("collection", null, collection);
  if (collectionId === null) throw new ImportError(builder.warnings[0] ?? "The collection could not be read.");
  addItems(builder, collectionId, doc.item);
  return { kind: "collection", name, items: builder.items, warnings: builder.warnings };
}
