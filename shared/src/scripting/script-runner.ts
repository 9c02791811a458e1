// Runs scripts in the current thread, each in a fresh engine runtime. The worker and the page's
// fallback are both built on this.
import type { QuickJSWASMModule } from "quickjs-emscripten-core";
import { createVariableLookup, type VariableSource } from "../variables/lookup";
import { resolveVariables } from "../variables/resolve";
import { describeHostError } from "./engine-errors";
import {
  DEFAULT_SANDBOX_LIMITS,
  failedRunOutput,
  type SandboxLimits,
  type ScriptRunHost,
  type ScriptRunInput,
  type ScriptRunOutput,
  type ScriptRunner,
  type ScriptVariables,
} from "./script-records";
import { ScriptSession } from "./script-session";

/** Makes a new engine instance; called again after an instance was damaged. */
export type LoadScriptEngine = () => Promise<QuickJSWASMModule>;
/** The assertion library's source text, or undefined when the build has none. */
export type LoadChaiSource = () => Promise<string | undefined>;

const rowsOf = (map: Record<string, string> | undefined): VariableSource[] =>
  Object.entries(map ?? {}).map(([key, value]) => ({ key, value }));

/** Resolves references against the scopes a script sees, dynamic variables included. */
export function replaceInScopes(text: string, scopesJson: string): string {
  const scopes = JSON.parse(scopesJson) as Partial<ScriptVariables>;
  const lookup = createVariableLookup({
    local: rowsOf(scopes.local),
    environment: rowsOf(scopes.environment),
    collection: rowsOf(scopes.collection),
    globals: rowsOf(scopes.globals),
  });
  return resolveVariables(text, lookup);
}

/**
 * A runner whose runs share one loaded engine module and one copy of the assertion library. Its runs
 * reject only when the engine or the library cannot be loaded; every other failure is the output's
 * error. When a call into the engine fails on this side (the engine's own stack overflowed, or a
 * runtime could not be released), the instance may be damaged: it is dropped and the next run loads a
 * fresh one.
 */
export function createScriptRunner(
  loadModule: LoadScriptEngine,
  loadChaiSource: LoadChaiSource,
  limits: Partial<SandboxLimits> = {},
  now: () => number = Date.now,
): ScriptRunner {
  const effectiveLimits: SandboxLimits = { ...DEFAULT_SANDBOX_LIMITS, ...limits };
  let engine: Promise<QuickJSWASMModule> | undefined;
  let chaiSource: Promise<string | undefined> | undefined;

  const loadEngineOnce = (): Promise<QuickJSWASMModule> => {
    const loading = (engine ??= loadModule());
    loading.catch(() => {
      if (engine === loading) engine = undefined;
    });
    return loading;
  };
  const loadChaiOnce = (): Promise<string | undefined> => {
    const loading = (chaiSource ??= loadChaiSource());
    loading.catch(() => {
      if (chaiSource === loading) chaiSource = undefined;
    });
    return loading;
  };

  return {
    async run(input: ScriptRunInput, host: ScriptRunHost): Promise<ScriptRunOutput> {
      const loading = loadEngineOnce();
      const [module, chai] = await Promise.all([loading, loadChaiOnce()]);
      const dropEngine = (): void => {
        if (engine === loading) engine = undefined;
      };
      let session: ScriptSession | undefined;
      try {
        session = new ScriptSession({ module, limits: effectiveLimits, host, chaiSource: chai, replaceIn: replaceInScopes, now });
        return await session.run(input);
      } catch (error) {
        dropEngine();
        return failedRunOutput(describeHostError(error));
      } finally {
        try {
          session?.dispose();
        } catch {
          dropEngine();
        }
      }
    },
  };
}
