import { describe, expect, it } from "vitest";
import { DEFAULT_SANDBOX_LIMITS, type ScriptRunOutput } from "./script-records";
import { createScriptRunner } from "./script-runner";
import { loadNodeChaiSource, loadNodeScriptEngine } from "./testing/node-engine";
import { recordingHost, scriptInput } from "./testing/script-fixtures";

// A short deadline keeps the hostile cases quick; the messages carry the limit they hit.
const shortRunner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource, { timeoutMs: 1000 });
const runShort = (code: string): Promise<ScriptRunOutput> => shortRunner.run(scriptInput("pre", code), recordingHost().host);

describe("hostile scripts are contained and the next run works", () => {
  it.each([
    { what: "an endless loop", code: "while (true) {}", error: "Script timed out after 1 s" },
    { what: "an endless async loop", code: "await null; for (;;) {}", error: "Script timed out after 1 s" },
    { what: "an allocation without end", code: "new Array(1e9).fill(0)", error: "Script ran out of memory (64 MB limit)" },
    { what: "a growing string", code: "let s = 'x'; for (;;) s += s;", error: /^InternalError: / },
    { what: "deep recursion", code: "function f() { return f() + 1; } f();", error: /^RangeError: Maximum call stack size exceeded/ },
    { what: "a promise that never settles", code: "await new Promise(() => {});", error: "Script timed out after 1 s" },
    { what: "a timer past the deadline", code: "setTimeout(() => console.log('ran'), 10000);", error: "Script timed out after 1 s" },
    { what: "endless logging", code: "for (;;) console.log(1);", error: "Script timed out after 1 s" },
    { what: "a syntax error", code: "let = ;", error: /^SyntaxError: / },
    { what: "a thrown string", code: "throw 'plain';", error: "plain" },
  ])("$what", async ({ code, error }) => {
    const output = await runShort(code);
    if (typeof error === "string") expect(output.error?.message).toBe(error);
    else expect(output.error?.message).toMatch(error);
    expect(output.tests).toEqual([]);
    expect(output.console.some((entry) => entry.args[0] === "ran")).toBe(false);

    const next = await runShort("console.log('next')");
    expect(next.error).toBeUndefined();
    expect(next.console.map((entry) => entry.args)).toEqual([["next"]]);
  });

  it("hands out what a timed-out script recorded before the deadline", async () => {
    const output = await runShort("vn.environment.set('a', 'b'); vn.test('before', () => {}); for (;;) console.log(1);");
    expect(output.error?.message).toBe("Script timed out after 1 s");
    expect(output.mutations.environment).toEqual([{ op: "set", key: "a", value: "b" }]);
    expect(output.tests).toEqual([{ name: "before", passed: true }]);
    expect(output.console).toHaveLength(1001);
  });

  it.each([
    { what: "the serialiser", code: "JSON.stringify = () => 'garbage'; Object.prototype.toJSON = function () { return 1; };" },
    { what: "the hooks", code: "globalThis.__vn_done = () => 'garbage'; globalThis.__vn_settle = null;" },
    { what: "the API objects", code: "Object.setPrototypeOf(vn, null); vn.environment.set = null; Array.prototype.push = null; Promise.prototype.then = null;" },
  ])("tampering with $what spoils at most its own run", async ({ code }) => {
    const output = await runShort(`vn.globals.set('k', 'v'); ${code}`);
    // Whatever the run gives back has the record's shape; tampering never reaches the page as data.
    expect(Array.isArray(output.mutations.globals) && Array.isArray(output.tests) && Array.isArray(output.console)).toBe(true);
    const next = await runShort("vn.globals.set('k', 'v')");
    expect(next.mutations.globals).toEqual([{ op: "set", key: "k", value: "v" }]);
  });
});

describe("the default limits", () => {
  const runner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource);

  it("stops a script that loops forever after about five seconds", async () => {
    const started = Date.now();
    const output = await runner.run(scriptInput("pre", "for (;;) {}"), recordingHost().host);
    expect(output.error?.message).toBe("Script timed out after 5 s");
    expect(Date.now() - started).toBeGreaterThanOrEqual(DEFAULT_SANDBOX_LIMITS.timeoutMs);
  }, 15_000);
});

describe("loading", () => {
  it("rejects when the engine cannot be loaded, and tries again on the next run", async () => {
    let attempts = 0;
    const runner = createScriptRunner(async () => {
      attempts++;
      if (attempts === 1) throw new Error("wasm missing");
      return loadNodeScriptEngine();
    }, loadNodeChaiSource);
    await expect(runner.run(scriptInput("pre", "1"), recordingHost().host)).rejects.toThrow("wasm missing");
    expect((await runner.run(scriptInput("pre", "console.log(1)"), recordingHost().host)).error).toBeUndefined();
  });

  it("reports a missing assertion library only when a script needs it", async () => {
    const runner = createScriptRunner(loadNodeScriptEngine, async () => undefined);
    const host = recordingHost().host;
    expect((await runner.run(scriptInput("pre", "console.log(1)"), host)).error).toBeUndefined();
    expect((await runner.run(scriptInput("pre", "vn.expect(1)"), host)).error?.message).toBe("chai is not available");
  });
});
