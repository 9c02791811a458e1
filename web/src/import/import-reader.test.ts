import { readImportInThread } from "@velorn/shared";
import { afterEach, describe, expect, it } from "vitest";
import { createImportReading } from "./import-reader";

const realWorker = globalThis.Worker;

describe("createImportReading", () => {
  afterEach(() => {
    globalThis.Worker = realWorker;
  });

  it("reads on the page when the page cannot start workers", async () => {
    expect(globalThis.Worker).toBeUndefined();
    const read = createImportReading();
    expect(read).toBe(readImportInThread);
    expect(await read("")).toMatchObject({ state: "error" });
  });

  it("starts the import worker as a module worker and answers through it", async () => {
    const started: Array<{ url: string; type: string | undefined }> = [];
    globalThis.Worker = class {
      private listener: ((event: { data: unknown }) => void) | undefined;
      constructor(url: URL, options?: WorkerOptions) {
        started.push({ url: String(url), type: options?.type });
      }
      addEventListener(type: string, listener: (event: { data: unknown }) => void) {
        if (type === "message") this.listener = listener;
      }
      postMessage(message: { id: number; text: string }) {
        queueMicrotask(() => this.listener?.({ data: { id: message.id, reading: { state: "error", message: `read ${message.text}` } } }));
      }
      terminate() {}
    } as unknown as typeof Worker;

    const read = createImportReading();
    expect(started).toEqual([{ url: expect.stringMatching(/import-reader\.worker/), type: "module" }]);
    expect(await read("x")).toEqual({ state: "error", message: "read x" });
  });
});
