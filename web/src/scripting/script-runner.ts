// The page's one script runner, made at the first script run.
import { createScriptRunner, type ScriptRunner } from "@velorn/shared";
import { loadChaiSource, loadScriptEngine } from "./script-engine-loaders";
import { createWorkerScriptRunner } from "./worker-script-runner";

/** Runs scripts on the page's own thread, for web views without workers. */
export const createLocalScriptRunner = (): ScriptRunner => createScriptRunner(loadScriptEngine, loadChaiSource);

let pageRunner: ScriptRunner | undefined;

export function getScriptRunner(): ScriptRunner {
  pageRunner ??=
    typeof Worker === "function"
      ? createWorkerScriptRunner(() => new Worker(new URL("./script.worker.ts", import.meta.url), { type: "module" }))
      : createLocalScriptRunner();
  return pageRunner;
}
