// The script worker's side of the protocol: each `run` starts at once in its own runtime (runs are
// not queued), and a script's sub-requests travel to the page and back by send id.
import type { ScriptRunHost, ScriptRunner, ScriptSendAnswer, ScriptWorkerMessage } from "./script-records";
import { thrownMessage } from "../errors/thrown-message";

export interface ScriptWorkerScope {
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  postMessage(message: ScriptWorkerMessage): void;
}

export function serveScriptRuns(scope: ScriptWorkerScope, runner: ScriptRunner): void {
  let nextSendId = 1;
  const waitingSends = new Map<number, (answer: ScriptSendAnswer) => void>();

  const startRun = (runId: number, message: Extract<ScriptWorkerMessage, { type: "run" }>): void => {
    const host: ScriptRunHost = {
      sendRequest: (request) =>
        new Promise<ScriptSendAnswer>((resolve) => {
          const sendId = nextSendId++;
          waitingSends.set(sendId, resolve);
          scope.postMessage({ type: "send", runId, sendId, request });
        }),
    };
    runner.run(message.input, host).then(
      (output) => scope.postMessage({ type: "done", runId, output }),
      (error: unknown) =>
        scope.postMessage({ type: "failed", runId, message: thrownMessage(error) }),
    );
  };

  scope.addEventListener("message", (event) => {
    const message = event.data as ScriptWorkerMessage;
    if (message.type === "sendResult") {
      const resolve = waitingSends.get(message.sendId);
      waitingSends.delete(message.sendId);
      resolve?.(message.response);
    } else if (message.type === "run") {
      startRun(message.runId, message);
    }
  });
}
