import type { VelornIpc } from "../platform/ipc";

type Answer = (args: Record<string, unknown>) => unknown;

/**
 * Stands in for the native host's injected bridge: commands answer from a table (unknown commands
 * reject with the host's "not found" text), every call is recorded, and events can be emitted.
 */
export class FakeHost implements VelornIpc {
  readonly calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  private readonly answers = new Map<string, Answer>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();

  answer(command: string, answer: Answer): this {
    this.answers.set(command, answer);
    return this;
  }

  async invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ command, args });
    const answer = this.answers.get(command);
    if (!answer) throw `Command ${command} not found`;
    return answer(args);
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    const handlers = this.listeners.get(event) ?? new Set();
    handlers.add(handler);
    this.listeners.set(event, handlers);
    return () => handlers.delete(handler);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.listeners.get(event) ?? []) handler(payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  commands(): string[] {
    return this.calls.map((call) => call.command);
  }
}

export function installFakeHost(host = new FakeHost()): FakeHost {
  window.__VELORN_IPC__ = host;
  return host;
}
