import { POSTMAN_SCHEMA_HOSTS } from "../export/postman-schema-urls";
import { asText, isJsonObject } from "./convert";
import { isCurlCommand } from "./curl-command";
import { ImportError } from "./import-error";
import type { DetectedImport } from "./import-result";
import { isEncryptedExportDocument, isNativeExportDocument } from "./native-import";
import { openApiVersion } from "./openapi/openapi-import";
import { parseJsonOrYaml } from "./parse-json-or-yaml";

const escapeForPattern = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const POSTMAN_SCHEMA_PATH = new RegExp(
  `(?:${POSTMAN_SCHEMA_HOSTS.map(escapeForPattern).join("|")})/json/collection/v2\\.[01]`,
);

export function isPostmanCollection(doc: unknown): boolean {
  if (!isJsonObject(doc) || !isJsonObject(doc.info)) return false;
  return Boolean(doc.info._postman_id) || POSTMAN_SCHEMA_PATH.test(asText(doc.info.schema));
}

export function isPostmanEnvironment(doc: unknown): boolean {
  return (
    isJsonObject(doc) &&
    Array.isArray(doc.values) &&
    (doc._postman_variable_scope === "environment" || doc._postman_variable_scope === "globals")
  );
}

/** Recognises the format of an import text; the first matching test wins. */
export function detectImportFormat(text: string): DetectedImport {
  if (isCurlCommand(text)) return { format: "curl", doc: text.trim() };
  const doc = parseJsonOrYaml(text);
  if (isEncryptedExportDocument(doc)) return { format: "native-encrypted", doc };
  if (isNativeExportDocument(doc)) return { format: "native", doc };
  if (isPostmanCollection(doc)) return { format: "postman-collection", doc };
  if (isPostmanEnvironment(doc)) return { format: "postman-environment", doc };
  if (openApiVersion(doc) !== undefined) return { format: "openapi", doc };
  if (isJsonObject(doc) && Object.hasOwn(doc, "swagger")) {
    throw new ImportError("Swagger 2.0 isn’t supported; convert it to OpenAPI 3 first.");
  }
  throw new ImportError("Not a supported format (Postman collection or environment, OpenAPI 3, cURL or Velorn).");
}
