import { createImportReader, readImportInThread, type ImportReader } from "@velorn/shared";

/** Import texts are read in a worker when the page can start one, and on the page's own thread otherwise. */
export function createImportReading(): ImportReader {
  if (typeof Worker === "undefined") return readImportInThread;
  return createImportReader(new Worker(new URL("./import-reader.worker.ts", import.meta.url), { type: "module" }));
}
