// The key-operations worker as a Node thread: the same loop the page's worker runs. Node types the
// port's message events as plain events, though at run time they carry `data` as in the page.
import { parentPort } from "node:worker_threads";
import sodium from "libsodium-wrappers-sumo";
import { serveKeyOps, type KeyOpsWorkerScope } from "../key-worker-loop";

serveKeyOps(
  parentPort as unknown as KeyOpsWorkerScope,
  sodium.ready.then(() => sodium),
);
