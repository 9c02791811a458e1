// The body a request definition sends.
import type { HttpMethod } from "../schemas/fields";
import type { BodyDefinition } from "../schemas/request-parts";
import { fileRowKey, type FileOwner } from "./file-rows";
import type { FormField, MultipartPart, RequestBody } from "./http-records";

export interface BodyRequest {
  method: HttpMethod;
  body: BodyDefinition;
}

/** The last segment of a path split at `/` or `\`. */
export function fileNameOf(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}

const hasPath = (path: string | null): path is string => path !== null && path !== "";

/** The row a file is sent for, when the request has an owner (a preview has none). */
const rowOf = (owner: FileOwner | undefined, rowId: string | null) => (owner ? { rowId: fileRowKey(owner, rowId) } : {});

function multipartParts(rows: BodyDefinition["formdata"], owner: FileOwner | undefined): MultipartPart[] {
  const parts: MultipartPart[] = [];
  for (const row of rows) {
    if (!row.enabled || row.key === "") continue;
    const contentType = row.contentType.trim() === "" ? {} : { contentType: row.contentType };
    if (row.kind === "file") {
      if (hasPath(row.filePath)) {
        parts.push({ kind: "file", name: row.key, path: row.filePath, fileName: fileNameOf(row.filePath), ...contentType, ...rowOf(owner, row.id) });
      }
    } else {
      parts.push({ kind: "text", name: row.key, value: row.value, ...contentType });
    }
  }
  return parts;
}

export function toWireBody(request: BodyRequest, owner?: FileOwner): RequestBody {
  const { body } = request;
  switch (body.mode) {
    case "raw":
      if ((request.method === "GET" || request.method === "HEAD") && body.raw === "") return { kind: "none" };
      return { kind: "text", text: body.raw };
    case "urlencoded": {
      const fields: FormField[] = body.urlencoded
        .filter((row) => row.enabled && row.key !== "")
        .map((row) => ({ name: row.key, value: row.value }));
      return fields.length > 0 ? { kind: "urlencoded", fields } : { kind: "none" };
    }
    case "formdata": {
      const parts = multipartParts(body.formdata, owner);
      return parts.length > 0 ? { kind: "multipart", parts } : { kind: "none" };
    }
    case "binary":
      return hasPath(body.binary.filePath) ? { kind: "file", path: body.binary.filePath, ...rowOf(owner, null) } : { kind: "none" };
    default:
      return { kind: "none" };
  }
}

/** The form encoding of the fields: names and values percent-encoded, spaces as `+`. */
export function formEncode(fields: readonly FormField[]): string {
  return new URLSearchParams(fields.map((field): [string, string] => [field.name, field.value])).toString();
}
