// The body a request definition sends.
import type { HttpMethod } from "../schemas/fields";
import type { BodyDefinition } from "../schemas/request-parts";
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

function multipartParts(rows: BodyDefinition["formdata"]): MultipartPart[] {
  const parts: MultipartPart[] = [];
  for (const row of rows) {
    if (!row.enabled || row.key === "") continue;
    const contentType = row.contentType.trim() === "" ? {} : { contentType: row.contentType };
    if (row.kind === "file") {
      if (hasPath(row.filePath)) {
        parts.push({ kind: "file", name: row.key, path: row.filePath, fileName: fileNameOf(row.filePath), ...contentType });
      }
    } else {
      parts.push({ kind: "text", name: row.key, value: row.value, ...contentType });
    }
  }
  return parts;
}

export function toWireBody(request: BodyRequest): RequestBody {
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
      const parts = multipartParts(body.formdata);
      return parts.length > 0 ? { kind: "multipart", parts } : { kind: "none" };
    }
    case "binary":
      return hasPath(body.binary.filePath) ? { kind: "file", path: body.binary.filePath } : { kind: "none" };
    default:
      return { kind: "none" };
  }
}

/** The form encoding of the fields: names and values percent-encoded, spaces as `+`. */
export function formEncode(fields: readonly FormField[]): string {
  return new URLSearchParams(fields.map((field): [string, string] => [field.name, field.value])).toString();
}
