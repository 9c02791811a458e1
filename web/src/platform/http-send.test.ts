import type { HttpRequestSpec, HttpSendResult } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { createDesktopBridge } from "./desktop-bridge";
import { sendThroughBridge } from "./http-send";
import type { PlatformBridge } from "./platform-bridge";

const spec: HttpRequestSpec = {
  requestId: "r-1",
  method: "GET",
  url: "https://example.test/",
  headers: [],
  body: { kind: "none" },
  timeoutMs: 30_000,
  followRedirects: true,
  maxRedirects: 10,
  verifySsl: true,
};

const response = {
  status: 200,
  statusText: "OK",
  httpVersion: "HTTP/1.1",
  headers: [{ name: "content-type", value: "text/plain" }],
  bodyBase64: "aGk=",
  bodySize: 2,
  headersSize: 40,
  timings: { totalMs: 12, ttfbMs: 5 },
  finalUrl: "https://example.test/",
};

const answering = (send: () => Promise<unknown>): PlatformBridge => ({ ...createDesktopBridge(), http: { send: send as never, cancel: async () => undefined } });

describe("sendThroughBridge", () => {
  it.each([
    { answer: { ok: true, response } },
    { answer: { ok: false, error: { kind: "timeout", message: "Request timed out after 30 s" } } },
  ])("gives a well-formed answer as it is: $answer.ok", async ({ answer }) => {
    expect(await sendThroughBridge(answering(async () => answer), spec)).toEqual(answer);
  });

  it("turns a rejected call into a failed result with its text", async () => {
    const result = await sendThroughBridge(answering(() => Promise.reject("Command http_send not allowed by ACL")), spec);
    expect(result).toEqual({ ok: false, error: { kind: "other", message: "Command http_send not allowed by ACL" } });
  });

  it.each([
    { label: "nothing", answer: null, where: "" },
    { label: "a response without its headers", answer: { ok: true, response: { ...response, headers: undefined } }, where: " at response.headers" },
    { label: "a status as text", answer: { ok: true, response: { ...response, status: "200" } }, where: " at response.status" },
    { label: "an unknown error kind", answer: { ok: false, error: { kind: "meltdown", message: "?" } }, where: " at error.kind" },
    { label: "no outcome", answer: { response }, where: " at ok" },
  ])("fails plainly on an answer of the wrong shape: $label", async ({ answer, where }) => {
    const result: HttpSendResult = await sendThroughBridge(answering(async () => answer), spec);
    expect(result.ok).toBe(false);
    const { error } = result as Extract<HttpSendResult, { ok: false }>;
    expect(error.kind).toBe("other");
    expect(error.message).toMatch(/^The app's network layer gave an answer this page cannot read \(.+\)\.$/);
    expect(error.message.endsWith(`${where}).`)).toBe(true);
  });
});
