// A key-operations worker that also sends a reply nobody asked for ahead of each real one.
import { parentPort } from "node:worker_threads";
import sodium from "libsodium-wrappers-sumo";
import { serveKeyOps, type KeyOpsWorkerScope } from "../key-worker-loop";
import type { KeyOpsRequest } from "../key-worker-messages";

parentPort!.on("message", (request: KeyOpsRequest) => {
  parentPort!.postMessage({ id: request.id + 1000, ok: true, result: "stray" });
});
serveKeyOps(
  parentPort as unknown as KeyOpsWorkerScope,
  sodium.ready.then(() => sodium),
);
