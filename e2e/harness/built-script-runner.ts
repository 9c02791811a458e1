// The page's script runner over the script worker of the application's own build, whose file the
// test names (its name carries a content hash).
import type { ScriptRunner } from "@velorn/shared";
import { createWorkerScriptRunner } from "../../web/src/scripting/worker-script-runner";

declare global {
  interface Window {
    e2eScriptWorkerUrl?: string;
  }
}

let runner: ScriptRunner | undefined;

export function getScriptRunner(): ScriptRunner {
  runner ??= createWorkerScriptRunner(() => new Worker(window.e2eScriptWorkerUrl!, { type: "module" }));
  return runner;
}
