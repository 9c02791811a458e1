import { importCurl } from "./curl/curl-import";
import { ImportError } from "./import-error";
import type { DetectedImport, ImportFormat, ImportResult } from "./import-result";
import { importNativeExport } from "./native-import";
import { importOpenApi } from "./openapi/openapi-import";
import { importPostmanCollection } from "./postman/postman-collection-import";
import { importPostmanEnvironment } from "./postman/postman-environment-import";

const notYetReadable = (message: string) => (): ImportResult => {
  throw new ImportError(message);
};

const importers: Readonly<Record<ImportFormat, (doc: unknown) => ImportResult>> = {
  "postman-collection": importPostmanCollection,
  "postman-environment": importPostmanEnvironment,
  native: importNativeExport,
  "native-encrypted": notYetReadable("This export is encrypted: enter its passphrase."),
  curl: (doc) => importCurl(String(doc)),
  openapi: importOpenApi,
};

/** Hands a detected input to the importer of its format. */
export function runImport(detected: DetectedImport): ImportResult {
  return importers[detected.format](detected.doc);
}
