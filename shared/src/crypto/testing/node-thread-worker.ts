import { Worker } from "node:worker_threads";
import type { KeyOpsWorker } from "../key-worker-client";
import type { KeyOpsReply, KeyOpsRequest } from "../key-worker-messages";

type Listener = (event: { data: unknown }) => void;

/**
 * A Node worker thread seen through the page's Worker interface, recording the messages that pass so
 * tests can check ids and order.
 */
export class NodeKeyOpsWorker implements KeyOpsWorker {
  readonly requests: KeyOpsRequest[] = [];
  readonly replies: KeyOpsReply[] = [];
  private readonly thread: Worker;

  constructor(entryFile: string) {
    // Not written as new URL(…, import.meta.url): a page build (the jsdom tests') rewrites that form
    // into an asset address, and a thread needs the file itself.
    const here = import.meta.url;
    this.thread = new Worker(new URL("./node-worker-boot.mjs", here), {
      workerData: { entry: new URL(entryFile, here).href },
    });
    this.thread.on("message", (reply: KeyOpsReply) => this.replies.push(reply));
  }

  addEventListener(type: "message" | "error" | "messageerror", listener: Listener | (() => void)): void {
    if (type === "message") this.thread.on("message", (data: unknown) => (listener as Listener)({ data }));
    else this.thread.on(type, () => (listener as () => void)());
  }

  postMessage(message: KeyOpsRequest): void {
    this.requests.push(message);
    this.thread.postMessage(message);
  }

  terminate(): void {
    void this.thread.terminate();
  }

  async stop(): Promise<void> {
    await this.thread.terminate();
  }
}
