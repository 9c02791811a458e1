// Reads import texts off the page's thread: a large file, above all broken JSON that falls back to
// the YAML parse, takes seconds to parse.
import { serveImportReads } from "@velorn/shared/import/import-reader";

serveImportReads(self);
