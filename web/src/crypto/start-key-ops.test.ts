import { keyOpsInThread } from "@velorn/shared";
import { afterEach, describe, expect, it } from "vitest";
import { startKeyOps } from "./start-key-ops";

const realWorker = globalThis.Worker;

describe("startKeyOps", () => {
  afterEach(() => {
    globalThis.Worker = realWorker;
  });

  it("runs key operations in the page when the page cannot start workers", () => {
    expect(globalThis.Worker).toBeUndefined();
    expect(startKeyOps()).toBe(keyOpsInThread);
  });

  it("starts the key worker as a module worker when it can", () => {
    const started: Array<{ url: string; type: string | undefined }> = [];
    globalThis.Worker = class {
      constructor(url: URL, options?: WorkerOptions) {
        started.push({ url: String(url), type: options?.type });
      }
      addEventListener() {}
      postMessage() {}
      terminate() {}
    } as unknown as typeof Worker;

    expect(startKeyOps()).not.toBe(keyOpsInThread);
    expect(started).toHaveLength(1);
    expect(started[0]!.url).toMatch(/key-ops\.worker/);
    expect(started[0]!.type).toBe("module");
  });
});
