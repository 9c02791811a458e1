// One preparation per response: the pane may mount many times over the same response (switching
// tabs mounts a fresh editor), and the body is decoded and laid out only the first time. Small bodies
// are made on the page; the rest in a worker, off the page's thread.
import { workerClient, type AnsweringWorker, type HttpResponse } from "@velorn/shared";
import { prepareBody, type BodyInput, type PreparedBody } from "./prepared-body";

type Reply = { id: number; body: PreparedBody } | { id: number; error: string };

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
export function workerBodyPreparer(worker: AnsweringWorker<{ id: number; input: BodyInput }>): BodyPreparer {
  return workerClient(worker, {
    ask: (id, input: BodyInput) => ({ id, input: { bodyBase64: input.bodyBase64, headers: input.headers, bodySize: input.bodySize } }),
    answer: (reply, input) => {
      const data = reply as Reply;
      return "body" in data ? data.body : unreadable(input);
    },
    inThread: prepareInThread,
    lost: prepareInThread,
  });
}

let preparer: BodyPreparer | null = null;

function sharedPreparer(): BodyPreparer {
  preparer ??=
    typeof Worker === "undefined"
      ? prepareInThread
      : workerBodyPreparer(new Worker(new URL("./response-body.worker.ts", import.meta.url), { type: "module" }));
  return preparer;
}

/**
 * A body this small is made on the page when it is first shown: for an ordinary answer the worker's
 * round trip cost the send more than the work, and the pane drew a spinner before the body. Its
 * layout is held to a budget as small, so that a short text that grows without end when laid out
 * (deeply nested JSON) still goes to the worker.
 */
export const IN_PAGE_BODY_BYTES = 64 * 1024;
const IN_PAGE_LAYOUT_CHARS = 4 * IN_PAGE_BODY_BYTES;

function preparedInPage(response: HttpResponse): PreparedBody | undefined {
  if (response.bodySize > IN_PAGE_BODY_BYTES) return undefined;
  try {
    const body = prepareBody(response, IN_PAGE_LAYOUT_CHARS);
    return body.kind === "text" && body.pretty?.tooLarge ? undefined : body;
  } catch {
    return undefined;
  }
}

const preparing = new WeakMap<HttpResponse, Promise<PreparedBody>>();
const ready = new WeakMap<HttpResponse, PreparedBody>();

function startPreparing(response: HttpResponse): Promise<PreparedBody> {
  const inPage = preparedInPage(response);
  if (inPage) ready.set(response, inPage);
  const body = inPage
    ? Promise.resolve(inPage)
    : sharedPreparer()(response).then((made) => {
        ready.set(response, made);
        return made;
      });
  preparing.set(response, body);
  return body;
}

/** The response's prepared body, made once while the response is held. */
export const preparedBodyOf = (response: HttpResponse): Promise<PreparedBody> => preparing.get(response) ?? startPreparing(response);

/**
 * The prepared body when it is made, which a small body is at once, so that a pane shows it at its
 * first render; undefined while the worker makes it.
 */
export function readyBodyOf(response: HttpResponse): PreparedBody | undefined {
  if (!preparing.has(response)) void startPreparing(response);
  return ready.get(response);
}
