import { describe, expect, it } from "vitest";
import type { ScriptRunOutput, ScriptWorkerMessage } from "./script-records";
import { createScriptRunner } from "./script-runner";
import { serveScriptRuns } from "./script-worker-loop";
import { loadNodeChaiSource, loadNodeScriptEngine } from "./testing/node-engine";
import { sampleResponse, scriptInput } from "./testing/script-fixtures";

/** A worker scope whose page side is this test. */
function fakeScope() {
  const listeners: ((event: { data: unknown }) => void)[] = [];
  const posted: ScriptWorkerMessage[] = [];
  const waiters: (() => void)[] = [];
  return {
    posted,
    scope: {
      addEventListener: (_type: "message", listener: (event: { data: unknown }) => void) => listeners.push(listener),
      postMessage: (message: ScriptWorkerMessage) => {
        posted.push(message);
        waiters.splice(0).forEach((wake) => wake());
      },
    },
    deliver: (message: ScriptWorkerMessage) => listeners.forEach((listener) => listener({ data: message })),
    async next(predicate: (message: ScriptWorkerMessage) => boolean): Promise<ScriptWorkerMessage> {
      for (;;) {
        const found = posted.find(predicate);
        if (found) return found;
        await new Promise<void>((wake) => waiters.push(wake));
      }
    },
  };
}

describe("the script worker's loop", () => {
  it("runs concurrent runs and routes each sub-request answer by its send id", async () => {
    const page = fakeScope();
    serveScriptRuns(page.scope, createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource));
    const code = "const r = await vn.sendRequest('https://a.test/' + vn.info.requestName); console.log(r.status);";
    const first = scriptInput("pre", code);
    first.context.request.name = "one";
    const second = scriptInput("pre", code);
    second.context.request.name = "two";
    page.deliver({ type: "run", runId: 1, input: first });
    page.deliver({ type: "run", runId: 2, input: second });

    const sends = [
      await page.next((m) => m.type === "send" && m.runId === 1),
      await page.next((m) => m.type === "send" && m.runId === 2),
    ] as Extract<ScriptWorkerMessage, { type: "send" }>[];
    expect(sends.map((s) => s.request.url)).toEqual(["https://a.test/one", "https://a.test/two"]);
    expect(new Set(sends.map((s) => s.sendId)).size).toBe(2);
    // Answer in the opposite order: each run still gets its own answer.
    page.deliver({ type: "sendResult", sendId: sends[1]!.sendId, response: { ok: true, response: { ...sampleResponse(), status: "for two" } } });
    page.deliver({ type: "sendResult", sendId: sends[0]!.sendId, response: { ok: true, response: { ...sampleResponse(), status: "for one" } } });

    const done = async (runId: number) =>
      ((await page.next((m) => m.type === "done" && m.runId === runId)) as { output: ScriptRunOutput }).output;
    expect((await done(1)).console[0]!.args).toEqual(["for one"]);
    expect((await done(2)).console[0]!.args).toEqual(["for two"]);
  });

  it("answers failed when the engine cannot be loaded", async () => {
    const page = fakeScope();
    serveScriptRuns(page.scope, createScriptRunner(() => Promise.reject(new Error("no engine")), loadNodeChaiSource));
    page.deliver({ type: "run", runId: 7, input: scriptInput("pre", "1") });
    expect(await page.next((m) => m.type === "failed")).toEqual({ type: "failed", runId: 7, message: "no engine" });
  });
});
