// A worker that crashes once it has been given work.
import { parentPort } from "node:worker_threads";

parentPort!.on("message", () => {
  setImmediate(() => {
    throw new Error("worker crashed");
  });
});
