import { describe, expect, it } from "vitest";
import { DEFAULT_SANDBOX_LIMITS, type ScriptRunOutput } from "./script-records";
import { createScriptRunner, replaceInScopes } from "./script-runner";
import { ScriptSession } from "./script-session";
import { loadNodeChaiSource, loadNodeScriptEngine } from "./testing/node-engine";
import { recordingHost, scriptInput } from "./testing/script-fixtures";
import { steppingClock } from "./testing/stepping-clock";

// A short deadline keeps the hostile cases quick; the messages carry the limit they hit. It is kept on
// a clock driven by the engine's own work, so what a script recorded before the limit does not depend
// on how much of the deadline a busy machine spent creating the runtime.
const shortRunner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource, { timeoutMs: 1000 }, steppingClock());
const runShort = (code: string): Promise<ScriptRunOutput> => shortRunner.run(scriptInput("pre", code), recordingHost().host);

const STACK_OVERFLOW = /^InternalError: stack overflow/;
const deeplyNested = "let deep = {}; for (let i = 0; i < 20000; i++) deep = { a: deep };";

describe("hostile scripts are contained, keep what they recorded, and the next run works", () => {
  it.each([
    { what: "an endless loop", code: "while (true) {}", error: "Script timed out after 1 s" },
    { what: "an endless async loop", code: "await null; for (;;) {}", error: "Script timed out after 1 s" },
    { what: "a detached endless promise loop", code: "(async () => { for (;;) await null; })();", error: "Script timed out after 1 s" },
    { what: "a detached loop beside a finished test", code: "vn.test('t', () => {}); (async () => { for (;;) await null; })(); await null;", error: "Script timed out after 1 s" },
    { what: "an allocation without end", code: "new Array(1e9).fill(0)", error: "Script ran out of memory (64 MB limit)" },
    { what: "a growing string", code: "let s = 'x'; for (;;) s += s;", error: /^InternalError: / },
    { what: "deep recursion", code: "function f() { return f() + 1; } f();", error: STACK_OVERFLOW },
    { what: "recursion through a library call", code: "function g() { return [1].map(g); } g();", error: STACK_OVERFLOW },
    { what: "recursion through getters", code: "const o = {}; Object.defineProperty(o, 'x', { get() { return this.x; } }); o.x;", error: STACK_OVERFLOW },
    { what: "asynchronous recursion", code: "async function f() { return await f(); } await f();", error: STACK_OVERFLOW },
    { what: "deeply nested arrays turned into text", code: "let a = []; for (let i = 0; i < 100000; i++) a = [a]; String(a);", error: STACK_OVERFLOW },
    { what: "deeply nested JSON parsed", code: "JSON.parse('['.repeat(100000) + ']'.repeat(100000));", error: /^SyntaxError: stack overflow/ },
    { what: "deeply nested source", code: "eval('('.repeat(20000) + '1' + ')'.repeat(20000));", error: /^SyntaxError: stack overflow/ },
    { what: "a deeply nested object serialised", code: `${deeplyNested} JSON.stringify(deep);`, error: STACK_OVERFLOW },
    { what: "a deeply nested object set as the body", code: `${deeplyNested} vn.request.body.update(deep);`, error: STACK_OVERFLOW },
    { what: "a promise that never settles", code: "await new Promise(() => {});", error: "Script timed out after 1 s" },
    { what: "a timer past the deadline", code: "setTimeout(() => console.log('ran'), 10000);", error: "Script timed out after 1 s" },
    { what: "endless logging", code: "for (;;) console.log(1);", error: "Script timed out after 1 s" },
    { what: "a thrown string", code: "throw 'plain';", error: "plain" },
  ])("$what", async ({ code, error }) => {
    const output = await runShort(`console.log('before');\n${code}`);
    if (typeof error === "string") expect(output.error?.message).toBe(error);
    else expect(output.error?.message).toMatch(error);
    expect(output.console[0]?.args).toEqual(["before"]);
    expect(output.console.some((entry) => entry.args[0] === "ran")).toBe(false);

    const next = await runShort("console.log('next')");
    expect(next.error).toBeUndefined();
    expect(next.console.map((entry) => entry.args)).toEqual([["next"]]);
  });

  it("keeps what a script recorded before the limit however long the runtime took to create", async () => {
    // A runtime that takes longer to create than the whole deadline, as on a busy machine.
    const loadSlowEngine = async () => {
      const module = await loadNodeScriptEngine();
      const newRuntime = module.newRuntime.bind(module);
      return Object.assign(Object.create(module) as typeof module, {
        newRuntime: (...args: Parameters<typeof newRuntime>) => {
          const until = Date.now() + 1100;
          while (Date.now() < until);
          return newRuntime(...args);
        },
      });
    };
    const slowRunner = createScriptRunner(loadSlowEngine, loadNodeChaiSource, { timeoutMs: 1000 }, steppingClock());
    const output = await slowRunner.run(scriptInput("pre", "console.log('before'); for (;;) {}"), recordingHost().host);
    expect(output.error?.message).toBe("Script timed out after 1 s");
    expect(output.console.map((entry) => entry.args)).toEqual([["before"]]);
  });

  it("reports a syntax error and runs the next script", async () => {
    expect((await runShort("let = ;")).error?.message).toMatch(/^SyntaxError: /);
    expect((await runShort("console.log('next')")).error).toBeUndefined();
  });

  it("logs a deeply nested object in its plain text form", async () => {
    const output = await runShort(`${deeplyNested} console.log(deep); console.log('after');`);
    expect(output.error).toBeUndefined();
    expect(output.console.map((entry) => entry.args)).toEqual([["[object Object]"], ["after"]]);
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
  });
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

describe("vn.variables.replaceIn within the run's limits", () => {
  it("ends a huge resolution within the run's limits and keeps what came before", async () => {
    const output = await runShort("console.log('before'); const text = vn.variables.replaceIn('{{$guid}}'.repeat(2e6)); console.log(text.length);");
    // How far the resolution gets before the deadline depends on the machine; either way the run ends in time.
    expect([undefined, "Script timed out after 1 s"]).toContain(output.error?.message);
    expect(output.console[0]?.args).toEqual(["before"]);
    expect((await runShort("console.log('next')")).console.map((entry) => entry.args)).toEqual([["next"]]);
  });

  it("ends the run as a time-out when a resolution ends past the deadline", async () => {
    const module = await loadNodeScriptEngine();
    const limits = { ...DEFAULT_SANDBOX_LIMITS, timeoutMs: 200 };
    const now = steppingClock();
    // A resolution that outlasts the run: the deadline is behind it when it returns.
    const slowReplaceIn = (text: string, scopes: string) => {
      now.advance(limits.timeoutMs + 1);
      return replaceInScopes(text, scopes);
    };
    const session = new ScriptSession({ module, limits, host: recordingHost().host, chaiSource: undefined, replaceIn: slowReplaceIn, now });
    try {
      const output = await session.run(
        scriptInput("pre", "console.log('before'); let text; try { text = vn.variables.replaceIn('{{$guid}}'); } catch (e) {} console.log('after', text);"),
      );
      expect(output.error?.message).toBe("Script timed out after 0.2 s");
      expect(output.console.map((entry) => entry.args)).toEqual([["before"]]);
    } finally {
      session.dispose();
    }
  });
});
