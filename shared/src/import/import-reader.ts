import { readImport, type ImportReading } from "./read-import";

export interface ImportReadRequest {
  id: number;
  text: string;
}

export interface ImportReadReply {
  id: number;
  reading: ImportReading;
}

export interface ImportReaderWorker {
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  addEventListener(type: "error" | "messageerror", listener: () => void): void;
  postMessage(message: ImportReadRequest): void;
  terminate(): void;
}

export interface ImportReaderScope {
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  postMessage(message: ImportReadReply): void;
}

export type ImportReader = (text: string) => Promise<ImportReading>;

export const IMPORT_WORKER_FAILED_MESSAGE = "The import stopped before it finished. Please try again.";

/** For pages without workers, and for reads after the worker has failed. */
export const readImportInThread: ImportReader = async (text) => readImport(text);

/** The worker's side: answers each text with its reading, in arrival order. */
export function serveImportReads(scope: ImportReaderScope): void {
  scope.addEventListener("message", (event) => {
    const request = event.data as ImportReadRequest;
    scope.postMessage({ id: request.id, reading: readImport(request.text) });
  });
}

/**
 * Reads import texts in the worker, so that parsing a large file (a broken JSON text falls back to the
 * far slower YAML parse) never holds the page. If the worker dies, the waiting reads end with an error
 * reading and later reads run on the page's thread.
 */
export function createImportReader(worker: ImportReaderWorker): ImportReader {
  let nextId = 1;
  let failed = false;
  const pending = new Map<number, (reading: ImportReading) => void>();

  worker.addEventListener("message", (event) => {
    const reply = event.data as ImportReadReply;
    const resolve = pending.get(reply.id);
    if (!resolve) return;
    pending.delete(reply.id);
    resolve(reply.reading);
  });

  const fail = () => {
    if (failed) return;
    failed = true;
    worker.terminate();
    for (const resolve of pending.values()) resolve({ state: "error", message: IMPORT_WORKER_FAILED_MESSAGE });
    pending.clear();
  };
  worker.addEventListener("error", fail);
  worker.addEventListener("messageerror", fail);

  return (text) => {
    if (failed) return readImportInThread(text);
    const id = nextId++;
    return new Promise((resolve) => {
      pending.set(id, resolve);
      try {
        worker.postMessage({ id, text });
      } catch {
        pending.delete(id);
        resolve(readImport(text));
      }
    });
  };
}
