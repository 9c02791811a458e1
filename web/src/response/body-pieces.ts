// Bodies of tens of megabytes go to the body worker a piece at a time, and are put together there.
import type { AnsweringWorker } from "@velorn/shared";
import { nextTask } from "../platform/next-task";
import type { BodyInput } from "./prepared-body";

type BodyAsk = { id: number; input: BodyInput };
/** Part of the base64 of a body asked for later under the same id. */
type BodyPiece = { id: number; piece: string };
export type BodyMessage = BodyAsk | BodyPiece;

/**
 * The most of a body's base64 copied to the worker in one task: the page's thread makes the copy,
 * and a copy of 67 MB held it for more than 100 ms. A multiple of 4, so that pieces decode alone.
 */
export const BODY_PIECE_CHARS = 1 << 21;

/**
 * Hands each ask to `worker`; a long body goes first as pieces, one a task, and its ask follows
 * with an empty body. Asks and pieces of different bodies may cross.
 */
export function piecewise(worker: AnsweringWorker<BodyMessage>): AnsweringWorker<BodyAsk> {
  return {
    addEventListener: (type: "message" | "error" | "messageerror", listener: (event: { data: unknown }) => void) =>
      worker.addEventListener(type as "message", listener),
    terminate: () => worker.terminate(),
    postMessage(ask) {
      const body = ask.input.bodyBase64;
      if (body.length <= BODY_PIECE_CHARS) return worker.postMessage(ask);
      void (async () => {
        for (let start = 0; start < body.length; start += BODY_PIECE_CHARS) {
          worker.postMessage({ id: ask.id, piece: body.slice(start, start + BODY_PIECE_CHARS) });
          await nextTask();
        }
        worker.postMessage({ id: ask.id, input: { ...ask.input, bodyBase64: "" } });
      })();
    },
  };
}

/** The worker's half: gathers each body's pieces and answers the whole input when its ask comes, else nothing. */
export function bodyAssembler(): (message: BodyMessage) => BodyAsk | undefined {
  const pieces = new Map<number, string[]>();
  return (message) => {
    if ("piece" in message) {
      const gathered = pieces.get(message.id);
      if (gathered) gathered.push(message.piece);
      else pieces.set(message.id, [message.piece]);
      return undefined;
    }
    const gathered = pieces.get(message.id);
    pieces.delete(message.id);
    return gathered ? { id: message.id, input: { ...message.input, bodyBase64: gathered.join("") } } : message;
  };
}
