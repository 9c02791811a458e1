/** A worker that answers each message with a reply carrying the message's id. */
export interface AnsweringWorker<Message> {
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  addEventListener(type: "error" | "messageerror", listener: () => void): void;
  postMessage(message: Message): void;
  terminate(): void;
}

export interface WorkerCalls<Input, Answer, Message> {
  /** The message that asks for one input's answer; its reply carries `id` back. */
  ask: (id: number, input: Input) => Message;
  /** The answer a reply gives to the input it was asked for. */
  answer: (reply: unknown, input: Input) => Answer;
  /** The input answered on the page's thread: when the worker cannot take it, and once it has failed. */
  inThread: (input: Input) => Promise<Answer>;
  /** What an input still waiting gets when the worker dies under it. */
  lost: (input: Input) => Promise<Answer>;
}

/**
 * Sends each input to `worker` and resolves with its reply's answer. A worker that fails is ended:
 * the inputs waiting on it get `lost`, and every later input is answered on the page's thread.
 */
export function workerClient<Input, Answer, Message>(worker: AnsweringWorker<Message>, calls: WorkerCalls<Input, Answer, Message>): (input: Input) => Promise<Answer> {
  let nextId = 1;
  let failed = false;
  const pending = new Map<number, { input: Input; resolve: (answer: Answer) => void }>();

  worker.addEventListener("message", ({ data }) => {
    const id = (data as { id?: unknown } | null)?.id;
    const waiting = typeof id === "number" ? pending.get(id) : undefined;
    if (!waiting) return;
    pending.delete(id as number);
    waiting.resolve(calls.answer(data, waiting.input));
  });
  const fail = () => {
    if (failed) return;
    failed = true;
    worker.terminate();
    for (const { input, resolve } of pending.values()) void calls.lost(input).then(resolve);
    pending.clear();
  };
  worker.addEventListener("error", fail);
  worker.addEventListener("messageerror", fail);

  return (input) => {
    if (failed) return calls.inThread(input);
    const id = nextId++;
    return new Promise((resolve) => {
      pending.set(id, { input, resolve });
      try {
        worker.postMessage(calls.ask(id, input));
      } catch {
        pending.delete(id);
        void calls.inThread(input).then(resolve);
      }
    });
  };
}
