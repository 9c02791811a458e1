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

  it("starts the key worker as a module worker at the first key operation, and only once", async () => {
    const started: Array<{ url: string; type: string | undefined }> = [];
    const posted: string[] = [];
    globalThis.Worker = class {
      constructor(url: URL, options?: WorkerOptions) {
        started.push({ url: String(url), type: options?.type });
      }
      addEventListener() {}
      postMessage(message: { op: string }) {
        posted.push(message.op);
      }
      terminate() {}
    } as unknown as typeof Worker;

    const keyOps = startKeyOps();
    expect(keyOps).not.toBe(keyOpsInThread);
    expect(started).toEqual([]);

    void keyOps.generate("user", "a passphrase");
    void keyOps.generate("user", "another passphrase");
    expect(started).toHaveLength(1);
    expect(started[0]!.url).toMatch(/key-ops\.worker/);
    expect(started[0]!.type).toBe("module");
    expect(posted).toEqual(["generate", "generate"]);
  });
});
