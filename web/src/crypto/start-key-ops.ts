import { createKeyOpsClient, keyOpsInThread, type KeyOps } from "@velorn/shared";

/**
 * Key derivation is slow enough to freeze the page, so it runs in a worker when the page can start
 * one, and on the page's own thread otherwise.
 */
export function startKeyOps(): KeyOps {
  if (typeof Worker === "undefined") return keyOpsInThread;
  return createKeyOpsClient(() => new Worker(new URL("./key-ops.worker.ts", import.meta.url), { type: "module" }));
}
