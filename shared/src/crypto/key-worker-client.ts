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

/** Key operations carried out by the worker that `startWorker` starts. */
export function createKeyOpsClient(startWorker: () => KeyOpsWorker): KeyOps {
  return keyOpsOver(workerKeyOpsCall(startWorker));
}

/**
 * Carries calls to the worker, one id each, counting from 1. The worker is started at the first call:
 * loading it and its copy of the cryptographic library costs the page's start-up time and memory that
 * most sessions, which never hash a passphrase, would spend for nothing. If the worker cannot start,
 * fails to load or dies, every waiting call is rejected (nothing else would ever settle it) and later
 * calls run on the page's thread.
 */
export function workerKeyOpsCall(startWorker: () => KeyOpsWorker): KeyOpsCall {
  let nextId = 1;
  let failed = false;
  let worker: KeyOpsWorker | undefined;
  const pending = new Map<number, PendingCall>();

  const fail = () => {
    if (failed) return;
    failed = true;
    worker?.terminate();
    for (const call of pending.values()) call.reject(new Error(KEY_WORKER_FAILED_MESSAGE));
    pending.clear();
  };

  /** The worker, started at the first call; undefined when it could not be started. */
  const running = (): KeyOpsWorker | undefined => {
    if (failed || worker) return worker;
    try {
      worker = startWorker();
    } catch {
      failed = true;
      return undefined;
    }
    worker.addEventListener("message", (event) => {
      const reply = event.data as KeyOpsReply;
      const call = pending.get(reply.id);
      if (!call) return;
      pending.delete(reply.id);
      if (reply.ok) call.resolve(reply.result);
      else call.reject(rebuildKeyOpsError(reply.name, reply.message));
    });
    worker.addEventListener("error", fail);
    worker.addEventListener("messageerror", fail);
    return worker;
  };

  return (op, args) => {
    const target = running();
    if (failed || !target) return callKeyOpInThread(op, args);
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        target.postMessage({ id, op, args: [...args] });
      } catch (error) {
        pending.delete(id);
        reject(error);
      }
    });
  };
}
