import type { ItemType } from "../schemas/fields";
import type { ItemPayload } from "../schemas/payloads";

export type ImportFormat =
  | "postman-collection"
  | "postman-environment"
  | "openapi"
  | "curl"
  | "native"
  | "native-encrypted";

export const importFormatLabels: Readonly<Record<ImportFormat, string>> = {
  "postman-collection": "Postman collection",
  "postman-environment": "Postman environment",
  openapi: "OpenAPI",
  curl: "cURL",
  native: "Velorn",
  "native-encrypted": "Velorn (encrypted)",
};

/** A recognised input: the parsed document, or for cURL the trimmed command text. */
export interface DetectedImport {
  format: ImportFormat;
  doc: unknown;
}

export interface ImportedItem {
  id: string;
  type: ItemType;
  parentId: string | null;
  sortKey: string;
  payload: ItemPayload;
}

export interface ImportResult {
  kind: "collection" | "environment" | "request" | "workspace";
  name: string;
  /** Every parent before its children. */
  items: ImportedItem[];
  /** What was changed or left out, each text once, in the order first raised. */
  warnings: string[];
}
