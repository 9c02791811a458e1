// One script run inside its own engine runtime and context. Everything the run creates lives and dies
// with the session; the page only ever sees copies going in and the validated record coming out.
import type {
  QuickJSContext,
  QuickJSDeferredPromise,
  QuickJSHandle,
  QuickJSRuntime,
  QuickJSWASMModule,
} from "quickjs-emscripten-core";
import { describeEngineError, describeHostError, engineErrorKind, timeoutMessage } from "./engine-errors";
import {
  emptyMutations,
  sandboxRecordSchema,
  type SandboxLimits,
  type ScriptError,
  type ScriptRunHost,
  type ScriptRunInput,
  type ScriptRunOutput,
  type ScriptSendAnswer,
  type ScriptSendRequest,
} from "./script-records";
import { VN_PRELUDE_FILE_NAME, VN_PRELUDE_SOURCE } from "./vn-prelude";

export interface ScriptSessionOptions {
  module: QuickJSWASMModule;
  limits: SandboxLimits;
  host: ScriptRunHost;
  /** The assertion library's source, when the runner has one. */
  chaiSource: string | undefined;
  /** Resolves references in a text against the JSON text of the four scopes. */
  replaceIn(text: string, scopesJson: string): string;
  /** The clock the deadline is measured on, in milliseconds; the wall clock unless a test drives it. */
  now?: () => number;
}

/**
 * Collecting the record of a script that has just hit its deadline still runs a little code in the
 * sandbox; this extension keeps the interrupt handler from stopping that as well. It is generous, as
 * a busy machine is slow to collect, yet well inside the page's watchdog grace.
 */
const RESULT_GRACE_MS = 1000;

// Browsers overflow longer delays into an immediate timer.
const MAX_TIMER_DELAY_MS = 2_147_483_647;

type Settled = { kind: "value"; handle: QuickJSHandle } | { kind: "error"; error: ScriptError } | { kind: "timeout" };

export class ScriptSession {
  private readonly runtime: QuickJSRuntime;
  private readonly context: QuickJSContext;
  private readonly deferreds = new Set<QuickJSDeferredPromise>();
  private readonly hostTimers = new Set<ReturnType<typeof setTimeout>>();
  private readonly wakeUps = new Set<() => void>();
  private deadline: number;
  /** Set once the deadline stopped the engine, whatever code it stopped: a detached loop ends the run too. */
  private interrupted = false;
  private disposed = false;
  private readonly now: () => number;

  constructor(private readonly options: ScriptSessionOptions) {
    const { module, limits } = options;
    this.now = options.now ?? Date.now;
    this.deadline = this.now() + limits.timeoutMs;
    this.runtime = module.newRuntime();
    this.runtime.setMemoryLimit(limits.memoryBytes);
    this.runtime.setMaxStackSize(limits.maxStackBytes);
    this.runtime.setInterruptHandler(() => {
      if (this.now() <= this.deadline) return false;
      this.interrupted = true;
      return true;
    });
    this.context = this.runtime.newContext();
  }

  async run(input: ScriptRunInput): Promise<ScriptRunOutput> {
    const { limits } = this.options;
    this.installHost(input);

    const prelude = this.evaluate(VN_PRELUDE_SOURCE, VN_PRELUDE_FILE_NAME);
    if (prelude.kind !== "value") {
      return { mutations: emptyMutations(), tests: [], console: [], error: this.errorOf(prelude) };
    }
    prelude.handle.dispose();

    let runError: ScriptError | undefined;
    let timedOut = false;
    const script = this.evaluate(`(async () => {\n${input.code}\n})()`, "script.js");
    const scriptResult = script.kind === "value" ? await this.awaitPromise(script.handle) : script;
    if (scriptResult.kind === "value") scriptResult.handle.dispose();
    else {
      runError = this.errorOf(scriptResult);
      timedOut = scriptResult.kind === "timeout" || runError.message === timeoutMessage(limits);
    }

    if (!timedOut && !this.interrupted) {
      const settle = this.evaluate("__vn_settle()", "vn-settle.js");
      const settled = settle.kind === "value" ? await this.awaitPromise(settle.handle) : settle;
      if (settled.kind === "value") settled.handle.dispose();
      else runError ??= this.errorOf(settled);
    }
    // Work the script left running on its own (a detached loop of promises) can run into the deadline
    // while the script itself has long returned.
    if (this.interrupted) runError ??= { message: timeoutMessage(limits) };

    if (this.now() > this.deadline) this.deadline = this.now() + RESULT_GRACE_MS;
    const record = this.collectRecord();
    if (record === undefined) {
      return { mutations: emptyMutations(), tests: [], console: [], ...(runError ? { error: runError } : {}) };
    }
    const error = runError ?? record.asyncError;
    return {
      mutations: record.mutations,
      tests: record.tests,
      console: record.console,
      ...(error ? { error } : {}),
    };
  }

  /** Ends the session: pending host work is abandoned and the engine's memory released. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    for (const timer of this.hostTimers) clearTimeout(timer);
    this.hostTimers.clear();
    for (const deferred of this.deferreds) deferred.dispose();
    this.deferreds.clear();
    for (const wake of this.wakeUps) wake();
    this.context.dispose();
    this.runtime.dispose();
  }

  private installHost(input: ScriptRunInput): void {
    const { context } = this;
    const { limits } = this.options;
    const hostObject = context.newObject();
    const inputText = JSON.stringify({ phase: input.phase, context: input.context, limits });
    context.newString(inputText).consume((text) => context.setProp(hostObject, "input", text));
    context
      .newFunction("send", (requestText) => this.hostSend(context.getString(requestText)))
      .consume((fn) => context.setProp(hostObject, "send", fn));
    context
      .newFunction("timer", (delay) => this.hostTimer(context.getNumber(delay)))
      .consume((fn) => context.setProp(hostObject, "timer", fn));
    context
      .newFunction("replaceIn", (text, scopes) => this.hostReplaceIn(context.getString(text), context.getString(scopes)))
      .consume((fn) => context.setProp(hostObject, "replaceIn", fn));
    context
      .newFunction("loadChai", () => this.hostLoadChai())
      .consume((fn) => context.setProp(hostObject, "loadChai", fn));
    context.setProp(context.global, "__host", hostObject);
    hostObject.dispose();
  }

  private hostSend(requestText: string): QuickJSHandle {
    const deferred = this.newDeferred();
    const answer = (async (): Promise<ScriptSendAnswer> => {
      try {
        return await this.options.host.sendRequest(JSON.parse(requestText) as ScriptSendRequest);
      } catch (error) {
        return { ok: false, error: describeHostError(error).message };
      }
    })();
    void answer.then((value) => this.resolveDeferred(deferred, JSON.stringify(value)));
    return deferred.handle;
  }

  /**
   * The engine cannot stop this side's work, so a resolution that ends past the deadline ends the run
   * itself: it is a time-out, and the script gets null, on which the prelude waits for the interrupt.
   */
  private hostReplaceIn(text: string, scopesJson: string): QuickJSHandle {
    const resolved = this.now() > this.deadline ? undefined : this.options.replaceIn(text, scopesJson);
    if (resolved === undefined || this.now() > this.deadline) {
      this.interrupted = true;
      return this.context.null;
    }
    return this.context.newString(resolved);
  }

  private hostTimer(delay: number): QuickJSHandle {
    const deferred = this.newDeferred();
    const ms = Number.isFinite(delay) ? Math.min(Math.max(delay, 0), MAX_TIMER_DELAY_MS) : 0;
    const timer = setTimeout(() => {
      this.hostTimers.delete(timer);
      this.resolveDeferred(deferred, undefined);
    }, ms);
    this.hostTimers.add(timer);
    return deferred.handle;
  }

  private hostLoadChai(): { error: QuickJSHandle } | undefined {
    const source = this.options.chaiSource;
    if (source === undefined) throw new Error("chai is not available");
    // The library looks for a global object named self to attach itself to.
    const result = this.context.evalCode(`(function (self) {\n${source}\n}).call(globalThis, globalThis)`, "chai.js");
    if (result.error) return { error: result.error };
    result.value.dispose();
    return undefined;
  }

  private newDeferred(): QuickJSDeferredPromise {
    const deferred = this.context.newPromise();
    this.deferreds.add(deferred);
    return deferred;
  }

  private resolveDeferred(deferred: QuickJSDeferredPromise, text: string | undefined): void {
    if (this.disposed || !this.deferreds.has(deferred)) return;
    this.deferreds.delete(deferred);
    if (text === undefined) deferred.resolve();
    else this.context.newString(text).consume((handle) => deferred.resolve(handle));
    deferred.dispose();
    this.runJobs();
  }

  /** Runs the engine's queued jobs; a job stopped by the deadline surfaces through the awaited promise. */
  private runJobs(): void {
    const jobs = this.runtime.executePendingJobs();
    if (jobs.error) jobs.error.dispose();
    for (const wake of this.wakeUps) wake();
  }

  private evaluate(code: string, fileName: string): Settled {
    const result = this.context.evalCode(code, fileName);
    if (result.error) return { kind: "error", error: this.consumeError(result.error) };
    return { kind: "value", handle: result.value };
  }

  private consumeError(handle: QuickJSHandle): ScriptError {
    const dumped: unknown = this.context.dump(handle);
    handle.dispose();
    return describeEngineError(dumped, this.options.limits);
  }

  private errorOf(settled: Exclude<Settled, { kind: "value" }>): ScriptError {
    return settled.kind === "timeout" ? { message: timeoutMessage(this.options.limits) } : settled.error;
  }

  /**
   * Waits for a promise of the sandbox: the engine's jobs run once, then the promise settles (host
   * answers keep the engine moving) or the deadline passes, whichever comes first.
   */
  private async awaitPromise(promise: QuickJSHandle): Promise<Settled> {
    const native = this.context.resolvePromise(promise);
    promise.dispose();
    this.runJobs();
    let wake = (): void => undefined;
    let deadlineTimer: ReturnType<typeof setTimeout> | undefined;
    const deadlinePassed = new Promise<Settled>((resolve) => {
      const check = (): void => {
        if (this.disposed || this.now() > this.deadline) resolve({ kind: "timeout" });
      };
      wake = check;
      this.wakeUps.add(check);
      deadlineTimer = setTimeout(() => resolve({ kind: "timeout" }), Math.max(0, this.deadline - this.now() + 1));
    });
    const settled = native.then((result): Settled => {
      if (result.error) {
        const dumped: unknown = this.context.dump(result.error);
        result.error.dispose();
        return engineErrorKind(dumped) === "interrupted"
          ? { kind: "timeout" }
          : { kind: "error", error: describeEngineError(dumped, this.options.limits) };
      }
      return { kind: "value", handle: result.value };
    });
    try {
      const outcome = await Promise.race([settled, deadlinePassed]);
      // A promise that settles after we stopped waiting still holds a value that must be released.
      if (outcome.kind !== "value") {
        void settled.then((late) => {
          if (late.kind === "value" && !this.disposed && late.handle.alive) late.handle.dispose();
        });
      }
      return outcome;
    } finally {
      clearTimeout(deadlineTimer);
      this.wakeUps.delete(wake);
    }
  }

  private collectRecord() {
    const done = this.evaluate("__vn_done()", "vn-done.js");
    if (done.kind !== "value") return undefined;
    const text = done.handle.consume((handle) => (this.context.typeof(handle) === "string" ? this.context.getString(handle) : undefined));
    if (text === undefined) return undefined;
    try {
      const parsed = sandboxRecordSchema.safeParse(JSON.parse(text));
      return parsed.success ? parsed.data : undefined;
    } catch {
      return undefined;
    }
  }
}
