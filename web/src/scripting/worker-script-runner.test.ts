import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScriptRunInput, ScriptRunOutput, ScriptWorkerMessage } from "@velorn/shared";
import { createWorkerScriptRunner, type ScriptWorkerLike } from "./worker-script-runner";
import { eventually } from "../test/wait-bound";

class FakeWorker implements ScriptWorkerLike {
  readonly posted: ScriptWorkerMessage[] = [];
  terminated = false;
  private readonly listeners = new Map<string, ((event: never) => void)[]>();
  postMessage(message: ScriptWorkerMessage): void {
    this.posted.push(message);
  }
  addEventListener(type: string, listener: (event: never) => void): void {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  terminate(): void {
    this.terminated = true;
  }
  reply(message: ScriptWorkerMessage): void {
    for (const listener of this.listeners.get("message") ?? []) listener({ data: message } as never);
  }
  fail(message: string): void {
    for (const listener of this.listeners.get("error") ?? []) listener(new ErrorEvent("error", { message }) as never);
  }
  runIds(): number[] {
    return this.posted.flatMap((m) => (m.type === "run" ? [m.runId] : []));
  }
}

const input: ScriptRunInput = {
  phase: "pre",
  code: "1",
  context: {
    request: { id: "", name: "", method: "GET", url: "", headers: [], body: { mode: "none", raw: "", urlencoded: [], formdata: [] } },
    variables: { environment: {}, collection: {}, globals: {}, local: {} },
  },
};
const output = (message: string): ScriptRunOutput => ({
  mutations: { environment: [], collection: [], globals: [], local: [] },
  tests: [],
  console: [{ level: "log", args: [message], ts: 1 }],
});
const noSends = { sendRequest: vi.fn() };

describe("the page's script runner", () => {
  let workers: FakeWorker[];
  const runner = () =>
    createWorkerScriptRunner(() => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    });

  beforeEach(() => {
    workers = [];
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it("creates the worker at the first run and keeps it", async () => {
    const scripts = runner();
    expect(workers).toHaveLength(0);
    const first = scripts.run(input, noSends);
    const second = scripts.run(input, noSends);
    expect(workers).toHaveLength(1);
    expect(workers[0]!.runIds()).toEqual([1, 2]);
    workers[0]!.reply({ type: "done", runId: 2, output: output("two") });
    workers[0]!.reply({ type: "failed", runId: 1, message: "could not start" });
    expect(await second).toEqual(output("two"));
    expect((await first).error).toEqual({ message: "could not start" });
    // Late or repeated answers for runs that ended change nothing.
    workers[0]!.reply({ type: "done", runId: 1, output: output("late") });
  });

  it("forwards a script's sub-request to the host and posts the answer back", async () => {
    const scripts = runner();
    const answer = { ok: true as const, response: { code: 200, status: "OK", headers: [], body: "", responseTime: 1, responseSize: 0 } };
    const sendRequest = vi.fn().mockResolvedValue(answer);
    void scripts.run(input, { sendRequest });
    const request = { url: "https://a.test", method: "GET", headers: [] };
    workers[0]!.reply({ type: "send", runId: 1, sendId: 5, request });
    workers[0]!.reply({ type: "send", runId: 99, sendId: 6, request });
    await eventually(() => expect(workers[0]!.posted).toContainEqual({ type: "sendResult", sendId: 5, response: answer }));
    expect(sendRequest).toHaveBeenCalledTimes(1);
    expect(sendRequest).toHaveBeenCalledWith(request);
  });

  it("replaces a worker that does not answer within seven seconds", async () => {
    const scripts = runner();
    const stuck = scripts.run(input, noSends);
    await vi.advanceTimersByTimeAsync(3000);
    const bystander = scripts.run(input, noSends);
    await vi.advanceTimersByTimeAsync(3999);
    expect(workers[0]!.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(workers[0]!.terminated).toBe(true);
    expect((await stuck).error).toEqual({ message: "Script timed out after 5 s" });
    expect((await bystander).error).toEqual({ message: "Script runner restarted" });

    const next = scripts.run(input, noSends);
    expect(workers).toHaveLength(2);
    workers[1]!.reply({ type: "done", runId: 3, output: output("fresh") });
    expect(await next).toEqual(output("fresh"));
  });

  it("ends the runs of a worker that cannot load, and starts a new one next time", async () => {
    const scripts = runner();
    const run = scripts.run(input, noSends);
    workers[0]!.fail("Importing a module script failed.");
    expect((await run).error).toEqual({ message: "Importing a module script failed." });
    void scripts.run(input, noSends);
    expect(workers).toHaveLength(2);
  });
});
