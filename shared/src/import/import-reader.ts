import { workerClient, type AnsweringWorker } from "../workers/worker-client";
import { readImport, type ImportReading } from "./read-import";

export interface ImportReadRequest {
  id: number;
  text: string;
}

export interface ImportReadReply {
  id: number;
  reading: ImportReading;
}

export type ImportReaderWorker = AnsweringWorker<ImportReadRequest>;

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
  return workerClient(worker, {
    ask: (id, text: string) => ({ id, text }),
    answer: (reply) => (reply as ImportReadReply).reading,
    inThread: readImportInThread,
    lost: async (): Promise<ImportReading> => ({ state: "error", message: IMPORT_WORKER_FAILED_MESSAGE }),
  });
}
