import { initCrypto, type CryptoLib } from "./crypto-lib";
import { runKeyOp } from "./key-ops-table";
import { failureReply, type KeyOpsReply, type KeyOpsRequest } from "./key-worker-messages";

export interface KeyOpsWorkerScope {
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  postMessage(message: KeyOpsReply, transfer: ArrayBuffer[]): void;
}

/**
 * Answers key-operation requests one at a time in arrival order. Listening starts at once, so requests
 * that arrive while the library is still loading wait for it instead of being lost.
 */
export function serveKeyOps(scope: KeyOpsWorkerScope, library: Promise<CryptoLib>): void {
  const ready = library.then(initCrypto);
  let queue: Promise<void> = Promise.resolve();

  const answer = async (request: KeyOpsRequest): Promise<void> => {
    try {
      await ready;
      const result = runKeyOp(request.op, request.args);
      // Moving the bytes rather than copying them leaves no private key behind in this worker.
      scope.postMessage({ id: request.id, ok: true, result }, transferableBuffersOf(result));
    } catch (thrown) {
      scope.postMessage(failureReply(request.id, thrown), []);
    } finally {
      // Byte arguments are this worker's own copies of the page's keys; nothing needs them any more.
      for (const bytes of byteArraysOf(request.args)) bytes.fill(0);
    }
  };

  scope.addEventListener("message", (event) => {
    queue = queue.then(() => answer(event.data as KeyOpsRequest));
  });
}

/** Byte arrays among a value and its own properties: private keys travel bare or in the generated keys. */
function byteArraysOf(value: unknown): Uint8Array[] {
  if (value instanceof Uint8Array) return [value];
  if (typeof value !== "object" || value === null) return [];
  return Object.values(value).filter((field): field is Uint8Array => field instanceof Uint8Array);
}

function transferableBuffersOf(value: unknown): ArrayBuffer[] {
  const buffers = byteArraysOf(value).map((bytes) => bytes.buffer);
  return [...new Set(buffers.filter((buffer): buffer is ArrayBuffer => buffer instanceof ArrayBuffer))];
}
