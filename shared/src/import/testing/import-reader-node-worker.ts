// The import-reading worker as a Node thread: the same loop the page's worker runs.
import { parentPort } from "node:worker_threads";
import { serveImportReads, type ImportReaderScope } from "../import-reader";

serveImportReads(parentPort as unknown as ImportReaderScope);
