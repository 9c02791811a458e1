import { afterEach, describe, expect, it, vi } from "vitest";
import { bodyAssembler, BODY_PIECE_CHARS, type BodyMessage } from "./body-pieces";
import { IN_PAGE_BODY_BYTES, preparedBodyOf, workerBodyPreparer } from "./body-preparation";
import { prepareBody } from "./prepared-body";
import { LARGE_RESPONSE_BYTES } from "./response-media";
import { responseOf } from "./testing/response-harness";

const json = [{ name: "content-type", value: "application/json" }];
const xml = [{ name: "content-type", value: "application/xml" }];
// Small bodies whose layout would run to hundreds of millions of characters.
const deepJson = "[".repeat(13_000) + "]".repeat(13_000);
const deeperJson = "[".repeat(200_000) + "]".repeat(200_000);
const deepXml = "<item>".repeat(20_000) + "x" + "</item>".repeat(20_000);

/** A worker that keeps what it is sent and answers when told, or dies. */
function heldWorker() {
  const listeners: Record<string, Array<(event: { data: never }) => void>> = {};
  const posted: Array<{ id: number }> = [];
  let terminated = false;
  return {
    worker: {
      addEventListener: (type: string, listener: (event: { data: never }) => void) => void (listeners[type] ??= []).push(listener),
      postMessage: (message: { id: number }) => void posted.push(message),
      terminate: () => void (terminated = true),
    },
    posted,
    answer: (data: unknown) => listeners.message?.forEach((listener) => listener({ data: data as never })),
    die: () => listeners.error?.forEach((listener) => listener({ data: undefined as never })),
    terminated: () => terminated,
  };
}

describe("prepareBody", () => {
  it.each([
    ["JSON laid out", responseOf({ headers: json, body: '{"a":[1]}' }), { kind: "text", text: '{"a":[1]}', pretty: { language: "json", formatted: '{\n  "a": [\n    1\n  ]\n}' } }],
    ["text that is already laid out kept once", responseOf({ headers: json, body: "[]" }), { kind: "text", text: "[]", pretty: { language: "json", formatted: null } }],
    ["HTML as received", responseOf({ headers: [{ name: "content-type", value: "text/html" }], body: "<p>x</p>" }), { kind: "text", text: "<p>x</p>", pretty: { language: "html", formatted: null } }],
    ["bytes that are no text", responseOf({ body: new Uint8Array([0xff, 0x00, 0xfe]) }), { kind: "binary", size: 3 }],
    ["a large body without a Pretty view", responseOf({ headers: json, body: "[1]", bodySize: LARGE_RESPONSE_BYTES + 1 }), { kind: "text", text: "[1]" }],
    ["JSON nested past the output limit as received", responseOf({ headers: json, body: deepJson }), { kind: "text", text: deepJson, pretty: { language: "json", formatted: null, tooLarge: true } }],
    ["JSON nested deeper than the stack as received", responseOf({ headers: json, body: deeperJson }), { kind: "text", text: deeperJson, pretty: { language: "json", formatted: null, tooLarge: true } }],
    ["XML nested past the output limit as received", responseOf({ headers: xml, body: deepXml }), { kind: "text", text: deepXml, pretty: { language: "xml", formatted: null, tooLarge: true } }],
  ])("gives %s", (_case, response, expected) => {
    expect(prepareBody(response)).toEqual(expected);
  });
});

describe("workerBodyPreparer", () => {
  it("answers each body with the worker's reply, and a reply of failure as an unreadable body", async () => {
    const held = heldWorker();
    const prepare = workerBodyPreparer(held.worker);
    const first = prepare(responseOf({ body: "a" }));
    const second = prepare(responseOf({ body: "bb" }));
    held.answer({ id: held.posted[1]!.id, error: "bad base64" });
    held.answer({ id: held.posted[0]!.id, body: { kind: "text", text: "a" } });
    expect(await first).toEqual({ kind: "text", text: "a" });
    expect(await second).toEqual({ kind: "binary", size: 2 });
  });

  it("prepares the waiting and later bodies on the page once the worker has died", async () => {
    const held = heldWorker();
    const prepare = workerBodyPreparer(held.worker);
    const waiting = prepare(responseOf({ headers: json, body: "[1]" }));
    held.die();
    expect(held.terminated()).toBe(true);
    expect(await waiting).toMatchObject({ kind: "text", pretty: { formatted: "[\n  1\n]" } });
    expect(await prepare(responseOf({ headers: json, body: "{}" }))).toMatchObject({ kind: "text", text: "{}" });
    expect(held.posted).toHaveLength(1);
  });

  it("copies a long body to the worker a piece a task, and the worker prepares it whole", async () => {
    const assemble = bodyAssembler();
    const posted: BodyMessage[] = [];
    const listeners: Array<(event: { data: unknown }) => void> = [];
    // The worker's side, as its module runs it: pieces gathered, the whole body prepared on the ask.
    const worker = {
      addEventListener: (type: string, listener: (event: { data: unknown }) => void) => void (type === "message" && listeners.push(listener)),
      postMessage: (message: BodyMessage) => {
        posted.push(message);
        const ask = assemble(message);
        if (ask) queueMicrotask(() => listeners.forEach((listener) => listener({ data: { id: ask.id, body: prepareBody(ask.input) } })));
      },
      terminate: () => {},
    };
    const response = responseOf({ headers: json, body: `[${"1234567,".repeat(700_000)}0]` });
    const prepared = workerBodyPreparer(worker)(response);
    const postedInFirstTask = posted.length;

    expect(await prepared).toEqual(prepareBody(response));
    expect(postedInFirstTask).toBe(1);
    const copied = posted.map((message) => ("piece" in message ? message.piece : message.input.bodyBase64).length);
    expect(Math.max(...copied)).toBeLessThanOrEqual(BODY_PIECE_CHARS);
    expect(copied.reduce((sum, length) => sum + length, 0)).toBe(response.bodyBase64.length);
  });
});

describe("preparedBodyOf", () => {
  /** Workers as the page makes them, each answering with the real preparation. */
  class AnsweringFakeWorker {
    static made: AnsweringFakeWorker[] = [];
    terminated = false;
    private readonly listeners: Array<(event: { data: unknown }) => void> = [];
    private readonly assemble = bodyAssembler();
    constructor() {
      AnsweringFakeWorker.made.push(this);
    }
    addEventListener(type: string, listener: (event: { data: unknown }) => void) {
      if (type === "message") this.listeners.push(listener);
    }
    postMessage(message: BodyMessage) {
      const ask = this.assemble(message);
      if (ask) queueMicrotask(() => this.listeners.forEach((listener) => listener({ data: { id: ask.id, body: prepareBody(ask.input) } })));
    }
    terminate() {
      this.terminated = true;
    }
  }
  afterEach(() => vi.unstubAllGlobals());

  it("ends the worker of a large body once it has answered, and keeps one worker for ordinary bodies", async () => {
    vi.stubGlobal("Worker", AnsweringFakeWorker);
    // Past what the page makes itself, short of a large body.
    const ordinary = (last: number) => responseOf({ headers: json, body: `[${"1,".repeat(IN_PAGE_BODY_BYTES)}${last}]` });
    const small = [ordinary(1), ordinary(2)];
    for (const response of small) expect(await preparedBodyOf(response)).toEqual(prepareBody(response));
    expect(AnsweringFakeWorker.made).toHaveLength(1);

    const large = responseOf({ headers: json, body: `[${"1,".repeat(LARGE_RESPONSE_BYTES / 2)}0]` });
    expect(await preparedBodyOf(large)).toEqual(prepareBody(large));
    expect(AnsweringFakeWorker.made).toHaveLength(2);
    expect(AnsweringFakeWorker.made.map((worker) => worker.terminated)).toEqual([false, true]);
  });
});
