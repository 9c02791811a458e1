import { describe, expect, it } from "vitest";
import { toCurl } from "../../curl/to-curl";
import { buildRequestSpec, type BuildOptions } from "../../requests/build-request-spec";
import type { HttpRequestSpec } from "../../requests/http-records";
import { RequestPayload } from "../../schemas/payloads";
import { importCurl } from "./curl-import";

type RequestInput = Parameters<typeof RequestPayload.parse>[0] & Record<string, unknown>;

const options: BuildOptions = { requestId: "round-trip", appVersion: "1.2.3" };

function wire(payload: RequestPayload): HttpRequestSpec {
  const result = buildRequestSpec(payload, options);
  if (!result.ok) throw new Error(result.message);
  return result.spec;
}

const rows = (entries: [string, string][]) => entries.map(([key, value], index) => ({ id: `row-${index}`, key, value, enabled: true }));

// What would be sent, header names compared without regard to case as the wire does. Which headers
// the request's auth added is not sent: a command names them as plain headers.
const sent = ({ authHeaderNames: _byAuth, ...spec }: HttpRequestSpec) => ({
  ...spec,
  requestId: "",
  headers: spec.headers.map((header) => ({ name: header.name.toLowerCase(), value: header.value })),
});

describe("a generated command imports to the same wire request", () => {
  it.each<[string, RequestInput]>([
    ["a plain GET", { url: "https://api.test/items?page=2&q=a%20b" }],
    ["headers with quotes, unicode and an empty value", { url: "https://api.test/x", headers: rows([["X-Quote", `it's "quoted"`], ["X-Uni", "héllo ☃"], ["X-Empty", ""]]) }],
    ["a raw JSON body", { method: "POST", url: "https://api.test/x", body: { mode: "raw", raw: '{\n  "a": "it\'s"\n}', rawLanguage: "json" } }],
    ["a raw text body with newlines", { method: "PUT", url: "https://api.test/x", body: { mode: "raw", raw: "line one\nline two\ttab", rawLanguage: "text" } }],
    ["url-encoded fields", { method: "POST", url: "https://api.test/x", body: { mode: "urlencoded", urlencoded: rows([["a", "1 2"], ["b&c", "d=e"], ["é", "☃"]]) } }],
    ["form text fields", { method: "POST", url: "https://api.test/x", body: { mode: "formdata", formdata: rows([["name", "Ada"], ["note", "a;b"]]) } }],
    ["basic auth", { url: "https://api.test/x", auth: { type: "basic", username: "ann", password: "p:ss" } }],
    ["bearer auth", { url: "https://api.test/x", auth: { type: "bearer", token: "t0k" } }],
    ["API key in the query", { url: "https://api.test/x", auth: { type: "apikey", key: "k", value: "v w", in: "query" } }],
    ["settings", { method: "DELETE", url: "https://api.test/x", settings: { followRedirects: true, maxRedirects: 3, verifySsl: false, timeoutMs: 1500 } }],
    ["a HEAD request", { method: "HEAD", url: "https://api.test/x" }],
    ["a URL with brackets", { url: "https://api.test/x?ids[]=1&ids[]=2" }],
  ])("%s", (_what, fields) => {
    const original = wire(RequestPayload.parse({ name: "r", ...fields }));
    const command = toCurl(original);
    const imported = importCurl(command).items[0]!.payload as RequestPayload;
    expect(sent(wire(imported)), command).toEqual(sent(original));
  });
});
