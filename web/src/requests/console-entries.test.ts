import { bytesToBase64, type HttpRequestSpec, type HttpResponse } from "@velorn/shared";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { CONSOLE_BODY_LIMIT, requestConsoleEntry } from "./console-entries";
import { addConsoleEntries, clearConsole, consoleStore, CONSOLE_LIMIT, toggleConsole } from "../console/console-store";

const spec = (body: HttpRequestSpec["body"]): HttpRequestSpec => ({
  requestId: "r-1",
  method: "POST",
  url: "https://api.example.test/items",
  headers: [{ name: "Authorization", value: "Bearer t" }],
  body,
  timeoutMs: 30_000,
  followRedirects: true,
  maxRedirects: 10,
  verifySsl: true,
});

const response = (bytes: Uint8Array, headers: HttpResponse["headers"] = []): HttpResponse => ({
  status: 200,
  statusText: "OK",
  httpVersion: "HTTP/1.1",
  headers,
  bodyBase64: bytesToBase64(bytes),
  bodySize: bytes.length,
  headersSize: 40,
  timings: { totalMs: 12.6, ttfbMs: 3 },
  finalUrl: "https://api.example.test/items",
});

const long = "é".repeat(100_000);

describe("the console entry of an exchange", () => {
  it.each([
    {
      case: "a long text body both ways is cut to 65,536 characters",
      body: { kind: "text" as const, text: long },
      result: { ok: true as const, response: response(new TextEncoder().encode(long), [{ name: "Content-Type", value: "text/plain" }]) },
      expected: { requestBody: long.slice(0, CONSOLE_BODY_LIMIT), responseBody: long.slice(0, CONSOLE_BODY_LIMIT), status: 200, durationMs: 12.6 },
    },
    {
      case: "bytes that are not UTF-8 without a Content-Type are binary",
      body: { kind: "urlencoded" as const, fields: [{ name: "a", value: "1" }] },
      result: { ok: true as const, response: response(new Uint8Array([0xff, 0xfe, 0x00, 0x41])) },
      expected: { responseBody: "<binary, 4 bytes>" },
    },
    {
      case: "a failed send keeps its message",
      body: { kind: "none" as const },
      result: { ok: false as const, error: { kind: "timeout" as const, message: "Timed out after 30000 ms" } },
      expected: { error: "Timed out after 30000 ms" },
    },
  ])("$case", ({ body, result, expected }) => {
    const entry = requestConsoleEntry(spec(body), result);
    expect(entry).toMatchObject({ kind: "request", method: "POST", url: "https://api.example.test/items", ...expected });
    expect(entry.requestHeaders).toEqual([{ name: "Authorization", value: "Bearer t" }]);
    if (body.kind !== "text") expect(entry).not.toHaveProperty("requestBody");
    expect(entry).not.toHaveProperty("source");
  });

  it("decodes no more of a large text response than the part it keeps", () => {
    const body = new TextEncoder().encode(`[${"1,".repeat(2_000_000)}1]`);
    const exchange = { ok: true as const, response: response(body, [{ name: "Content-Type", value: "application/json" }]) };
    // Counted from here: the fixture's own base64 encoding is no decoding of the body.
    const decoded = vi.spyOn(TextDecoder.prototype, "decode");
    const entry = requestConsoleEntry(spec({ kind: "none" }), exchange);

    expect(entry.responseBody).toBe(`[${"1,".repeat(CONSOLE_BODY_LIMIT)}`.slice(0, CONSOLE_BODY_LIMIT));
    const decodedBytes = decoded.mock.calls.reduce((sum, [bytes]) => sum + ((bytes as Uint8Array | undefined)?.byteLength ?? 0), 0);
    expect(decodedBytes).toBeLessThan(body.length / 4);
  });

  it("leaves both bodies out when asked, and names its source", () => {
    const entry = requestConsoleEntry(spec({ kind: "text", text: "secret=1" }), { ok: true, response: response(new TextEncoder().encode("{}")) }, "OAuth 2.0", { bodies: false });
    expect(entry).toMatchObject({ source: "OAuth 2.0", status: 200 });
    expect(entry).not.toHaveProperty("requestBody");
    expect(entry).not.toHaveProperty("responseBody");
  });
});

describe("the console store", () => {
  beforeEach(() => consoleStore.setState({ items: [], open: false }));

  const line = (text: string) => ({ kind: "log" as const, ts: 1, level: "log" as const, text, source: "test" });

  it("keeps the newest 5000 entries in one add, and ids keep counting", () => {
    addConsoleEntries(...Array.from({ length: CONSOLE_LIMIT }, (_, n) => line(`line ${n}`)));
    const firstId = consoleStore.getState().items[0]!.id;
    addConsoleEntries(line("a"), line("b"), line("c"));
    const { items } = consoleStore.getState();
    expect(items).toHaveLength(CONSOLE_LIMIT);
    expect(items[0]).toMatchObject({ text: "line 3", id: firstId + 3 });
    expect(items.slice(-3).map((item) => [(item as { text: string }).text, item.id])).toEqual([
      ["a", firstId + CONSOLE_LIMIT],
      ["b", firstId + CONSOLE_LIMIT + 1],
      ["c", firstId + CONSOLE_LIMIT + 2],
    ]);
    clearConsole();
    addConsoleEntries(line("after"));
    expect(consoleStore.getState().items.map((item) => item.id)).toEqual([firstId + CONSOLE_LIMIT + 3]);
  });

  it.each([
    { start: false, value: undefined, open: true },
    { start: true, value: undefined, open: false },
    { start: true, value: true, open: true },
    { start: false, value: false, open: false },
  ])("toggles from $start with $value to $open", ({ start, value, open }) => {
    consoleStore.setState({ open: start });
    toggleConsole(value);
    expect(consoleStore.getState().open).toBe(open);
  });
});
