import { initCrypto, type CryptoLib } from "./crypto-lib";
import { runKeyOp } from "./key-ops-table";
import { failureReply, type KeyOpsReply, type KeyOpsRequest } from "./key-worker-messages";

export interface KeyOpsWorkerScope {
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  postMessage(message: KeyOpsReply): void;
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
      scope.postMessage({ id: request.id, ok: true, result: runKeyOp(request.op, request.args) });
    } catch (thrown) {
      scope.postMessage(failureReply(request.id, thrown));
    }
  };

  scope.addEventListener("message", (event) => {
    queue = queue.then(() => answer(event.data as KeyOpsRequest));
  });
}
