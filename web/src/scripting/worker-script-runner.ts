// The page's side of the script worker: one worker for all runs, created at the first run, and a
// watchdog per run that replaces the worker when it stops answering (a runaway script the engine's
// own deadline could not stop).
import {
  DEFAULT_SANDBOX_LIMITS,
  failedRunOutput,
  timeoutMessage,
  WATCHDOG_GRACE_MS,
  type ScriptRunHost,
  type ScriptRunInput,
  type ScriptRunOutput,
  type ScriptRunner,
  type ScriptWorkerMessage,
  thrownMessage,
} from "@velorn/shared";

export interface ScriptWorkerLike {
  postMessage(message: ScriptWorkerMessage): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
  addEventListener(type: "error", listener: (event: Event) => void): void;
  terminate(): void;
}

export const RUNNER_RESTARTED_MESSAGE = "Script runner restarted";

interface PendingRun {
  host: ScriptRunHost;
  worker: ScriptWorkerLike;
  watchdog: ReturnType<typeof setTimeout>;
  finish(output: ScriptRunOutput): void;
}

export function createWorkerScriptRunner(createWorker: () => ScriptWorkerLike): ScriptRunner {
  let worker: ScriptWorkerLike | undefined;
  let nextRunId = 1;
  const pending = new Map<number, PendingRun>();

  const settle = (runId: number, output: ScriptRunOutput): void => {
    const run = pending.get(runId);
    if (!run) return;
    pending.delete(runId);
    clearTimeout(run.watchdog);
    run.finish(output);
  };

  const replaceWorker = (stuck: ScriptWorkerLike, stuckRunId: number): void => {
    stuck.terminate();
    if (worker === stuck) worker = undefined;
    for (const [runId, run] of [...pending]) {
      if (run.worker !== stuck) continue;
      settle(
        runId,
        failedRunOutput({ message: runId === stuckRunId ? timeoutMessage(DEFAULT_SANDBOX_LIMITS) : RUNNER_RESTARTED_MESSAGE }),
      );
    }
  };

  const startWorker = (): ScriptWorkerLike => {
    const created = createWorker();
    created.addEventListener("message", (event: MessageEvent) => {
      const message = event.data as ScriptWorkerMessage;
      if (message.type === "send") {
        const run = pending.get(message.runId);
        if (!run) return;
        void run.host.sendRequest(message.request).then(
          (response) => created.postMessage({ type: "sendResult", sendId: message.sendId, response }),
          (error: unknown) =>
            created.postMessage({
              type: "sendResult",
              sendId: message.sendId,
              response: { ok: false, error: thrownMessage(error) },
            }),
        );
      } else if (message.type === "done") {
        settle(message.runId, message.output);
      } else if (message.type === "failed") {
        settle(message.runId, failedRunOutput({ message: message.message }));
      }
    });
    // A worker that cannot load its module never answers; end its runs now rather than at the watchdog.
    created.addEventListener("error", (event: Event) => {
      created.terminate();
      if (worker === created) worker = undefined;
      const message = event instanceof ErrorEvent && event.message ? event.message : "The script worker could not start";
      for (const [runId, run] of [...pending]) if (run.worker === created) settle(runId, failedRunOutput({ message }));
    });
    return created;
  };

  return {
    run(input: ScriptRunInput, host: ScriptRunHost): Promise<ScriptRunOutput> {
      const current = (worker ??= startWorker());
      const runId = nextRunId++;
      return new Promise<ScriptRunOutput>((finish) => {
        const watchdog = setTimeout(
          () => replaceWorker(current, runId),
          DEFAULT_SANDBOX_LIMITS.timeoutMs + WATCHDOG_GRACE_MS,
        );
        pending.set(runId, { host, worker: current, watchdog, finish });
        current.postMessage({ type: "run", runId, input });
      });
    },
  };
}
