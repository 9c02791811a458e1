// One preparation per response: the pane may mount many times over the same response (switching
// tabs mounts a fresh editor), and the body is decoded and laid out only the first time.
import type { HttpResponse } from "@velorn/shared";
import { prepareBody, type BodyInput, type PreparedBody } from "./prepared-body";

type Reply = { id: number; body: PreparedBody } | { id: number; error: string };

interface BodyWorker {
  addEventListener(type: "message", listener: (event: { data: Reply }) => void): void;
  addEventListener(type: "error" | "messageerror", listener: () => void): void;
  postMessage(message: { id: number; input: BodyInput }): void;
  terminate(): void;
}

export type BodyPreparer = (input: BodyInput) => Promise<PreparedBody>;

// A body the decoder cannot read at all is shown like any other body it cannot show as text.
const unreadable = (input: BodyInput): PreparedBody => ({ kind: "binary", size: input.bodySize });

function prepareInThread(input: BodyInput): Promise<PreparedBody> {
  try {
    return Promise.resolve(prepareBody(input));
  } catch {
    return Promise.resolve(unreadable(input));
  }
}

/** Prepares bodies in `worker`; once it fails, the waiting and later bodies are prepared on the page. */
export function workerBodyPreparer(worker: BodyWorker): BodyPreparer {
  let nextId = 1;
  let failed = false;
  const pending = new Map<number, { input: BodyInput; resolve: (body: PreparedBody) => void }>();

  worker.addEventListener("message", ({ data }) => {
    const waiting = pending.get(data.id);
    if (!waiting) return;
    pending.delete(data.id);
    waiting.resolve("body" in data ? data.body : unreadable(waiting.input));
  });
  const fail = () => {
    if (failed) return;
    failed = true;
    worker.terminate();
    for (const { input, resolve } of pending.values()) void prepareInThread(input).then(resolve);
    pending.clear();
  };
  worker.addEventListener("error", fail);
  worker.addEventListener("messageerror", fail);

  return (input) => {
    if (failed) return prepareInThread(input);
    const id = nextId++;
    return new Promise((resolve) => {
      pending.set(id, { input, resolve });
      try {
        worker.postMessage({ id, input: { bodyBase64: input.bodyBase64, headers: input.headers, bodySize: input.bodySize } });
      } catch {
        pending.delete(id);
        void prepareInThread(input).then(resolve);
      }
    });
  };
}

let preparer: BodyPreparer | null = null;

function sharedPreparer(): BodyPreparer {
  preparer ??=
    typeof Worker === "undefined"
      ? prepareInThread
      : workerBodyPreparer(new Worker(new URL("./response-body.worker.ts", import.meta.url), { type: "module" }));
  return preparer;
}

const preparing = new WeakMap<HttpResponse, Promise<PreparedBody>>();
const ready = new WeakMap<HttpResponse, PreparedBody>();

/** The response's prepared body, made once while the response is held. */
export function preparedBodyOf(response: HttpResponse): Promise<PreparedBody> {
  let body = preparing.get(response);
  if (!body) {
    body = sharedPreparer()(response).then((made) => {
      ready.set(response, made);
      return made;
    });
    preparing.set(response, body);
  }
  return body;
}

/** The prepared body when it is already made, so that a pane mounted again shows it at once. */
export const readyBodyOf = (response: HttpResponse): PreparedBody | undefined => ready.get(response);
