import type { PlatformBridge } from "../platform/platform-bridge";

type SecureStore = PlatformBridge["secureStore"];
type Operation = keyof SecureStore;

/**
 * The secure store's interface over a map, for tests of callers that only pass values through it;
 * `failing` makes chosen operations reject the way the host's command does.
 */
export class MemorySecureStore implements SecureStore {
  readonly values = new Map<string, string>();
  readonly failing = new Set<Operation>();
  readonly calls: Array<{ operation: Operation; key: string }> = [];

  constructor(initial: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(initial)) this.values.set(key, value);
  }

  private enter(operation: Operation, key: string): void {
    this.calls.push({ operation, key });
    if (this.failing.has(operation)) throw "Platform secure storage failure: Secret Service: object locked";
  }

  async get(key: string): Promise<string | null> {
    this.enter("get", key);
    return this.values.get(key) ?? null;
  }

  async set(key: string, value: string): Promise<void> {
    this.enter("set", key);
    this.values.set(key, value);
  }

  async delete(key: string): Promise<void> {
    this.enter("delete", key);
    this.values.delete(key);
  }
}
