import { callKeyOpInThread, keyOpsOver, type KeyOps, type KeyOpsCall } from "./key-ops-interface";
import { rebuildKeyOpsError, type KeyOpsReply, type KeyOpsRequest } from "./key-worker-messages";

export interface KeyOpsWorker {
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  addEventListener(type: "error" | "messageerror", listener: () => void): void;
  postMessage(message: KeyOpsRequest): void;
  terminate(): void;
}

export const KEY_WORKER_FAILED_MESSAGE = "The key worker stopped before it finished. Please try again.";

interface PendingCall {
  resolve(result: unknown): void;
  reject(error: Error): void;
}

/** Key operations carried out by the worker. */
export function createKeyOpsClient(worker: KeyOpsWorker): KeyOps {
  return keyOpsOver(workerKeyOpsCall(worker));
}

/**
 * Carries calls to the worker, one id each, counting from 1. If the worker fails to load or dies, every
 * waiting call is rejected (nothing else would ever settle it) and later calls run on the page's thread.
 */
export function workerKeyOpsCall(worker: KeyOpsWorker): KeyOpsCall {
  let nextId = 1;
  let failed = false;
  const pending = new Map<number, PendingCall>();

  worker.addEventListener("message", (event) => {
    const reply = event.data as KeyOpsReply;
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.result);
    else call.reject(rebuildKeyOpsError(reply.name, reply.message));
  });

  const fail = () => {
    if (failed) return;
    failed = true;
    worker.terminate();
    for (const call of pending.values()) call.reject(new Error(KEY_WORKER_FAILED_MESSAGE));
    pending.clear();
  };
  worker.addEventListener("error", fail);
  worker.addEventListener("messageerror", fail);

  return (op, args) => {
    if (failed) return callKeyOpInThread(op, args);
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        worker.postMessage({ id, op, args: [...args] });
      } catch (error) {
        pending.delete(id);
        reject(error);
      }
    });
  };
}
