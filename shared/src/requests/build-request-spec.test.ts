import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { digestResponse } from "../digest/digest-response";
import { RequestPayload } from "../schemas/payloads";
import { RequestAuth } from "../schemas/request-auth";
import { createVariableLookup } from "../variables/lookup";
import { buildRequestSpec, type BuildOptions, type SpecBuildResult } from "./build-request-spec";
import { buildWarnings } from "./build-warnings";
import { HttpRequestSpec } from "./http-records";

type RequestInput = Parameters<typeof RequestPayload.parse>[0] & Record<string, unknown>;

const request = (fields: RequestInput) => RequestPayload.parse({ name: "r", ...fields });
const options: BuildOptions = { requestId: "req-1", appVersion: "1.2.3" };
const autoHeaders = [
  { name: "User-Agent", value: "Velorn/1.2.3" },
  { name: "Accept", value: "*/*" },
  { name: "Accept-Encoding", value: "gzip, deflate, br" },
];

function built(fields: RequestInput, extra: Partial<BuildOptions> = {}) {
  const result = buildRequestSpec(request(fields), { ...options, ...extra });
  if (!result.ok) throw new Error(result.message);
  // Whatever the request, the wire request is one the declaration of http_send accepts.
  expect(HttpRequestSpec.parse(result.spec)).toEqual(result.spec);
  return result;
}
const failure = (result: SpecBuildResult) => (result.ok ? "built" : result.message);
const b64 = (text: string) => Buffer.from(text, "utf8").toString("base64");
const rows = (entries: [string, string, boolean?][]) =>
  entries.map(([key, value, enabled = true], index) => ({ id: `row-${index}`, key, value, enabled }));

describe("one wire request per auth type", () => {
  const url = "https://api.test/items";
  it.each([
    ["none", { type: "none" }, undefined, []],
    ["inherit read as none", { type: "inherit" }, undefined, []],
    ["bearer", { type: "bearer", token: "t0k" }, undefined, [{ name: "Authorization", value: "Bearer t0k" }]],
    ["bearer without token", { type: "bearer", token: "" }, undefined, []],
    ["basic", { type: "basic", username: "ann", password: "pä:ss" }, undefined, [{ name: "Authorization", value: `Basic ${b64("ann:pä:ss")}` }]],
    ["basic with only a password", { type: "basic", password: "pw" }, undefined, [{ name: "Authorization", value: `Basic ${b64(":pw")}` }]],
    ["basic with nothing", { type: "basic" }, undefined, []],
    ["api key in a header", { type: "apikey", key: "X-Key", value: "v" }, undefined, [{ name: "X-Key", value: "v" }]],
    ["oauth2 in the header", { type: "oauth2", headerPrefix: " Token " }, "abc", [{ name: "Authorization", value: "Token abc" }]],
    ["oauth2 with a blank prefix", { type: "oauth2", headerPrefix: "   " }, "abc", [{ name: "Authorization", value: "abc" }]],
    ["oauth2 without a token", { type: "oauth2" }, null, []],
  ] as const)("%s", (_name, auth, oauth2Token, authHeaders) => {
    const result = built({ url, auth: RequestAuth.parse(auth) }, { oauth2Token });
    expect(result.spec).toEqual({
      requestId: "req-1",
      method: "GET",
      url,
      headers: [...authHeaders, ...autoHeaders],
      body: { kind: "none" },
      timeoutMs: 30_000,
      followRedirects: true,
      maxRedirects: 10,
      verifySsl: true,
      // The engine drops these on a redirect to another origin.
      ...(authHeaders.length > 0 ? { authHeaderNames: authHeaders.map((header) => header.name) } : {}),
    });
    expect(result.hiddenHeaders).toEqual([
      ...authHeaders.map((header) => ({ ...header, source: "auth" })),
      ...autoHeaders.map((header) => ({ ...header, source: "auto" })),
      { name: "Host", value: "api.test", source: "computed" },
    ]);
    expect(result.warnings).toEqual([]);
    expect(result.digest).toBeUndefined();
  });

  it.each([
    ["api key", { type: "apikey", key: "api key", value: "a&b", in: "query" }, null, "https://api.test/items?x=1&api%20key=a%26b#frag"],
    ["oauth2", { type: "oauth2", addTokenTo: "query" }, "t/k n", "https://api.test/items?x=1&access_token=t%2Fk%20n#frag"],
  ] as const)("%s in the query", (_name, auth, oauth2Token, expected) => {
    const result = built({ url: "https://api.test/items?x=1#frag", auth: RequestAuth.parse(auth) }, { oauth2Token });
    expect(result.spec.url).toBe(expected);
    expect(result.spec.headers).toEqual(autoHeaders);
  });

  it("appends to an empty query without a separator", () => {
    const result = built({ url: "http://h/?", auth: RequestAuth.parse({ type: "apikey", key: "k", value: "v", in: "query" }) });
    expect(result.spec.url).toBe("http://h/?k=v");
  });

  it("waits for a Digest challenge with the credentials", () => {
    const result = built({ url, auth: RequestAuth.parse({ type: "digest", username: "u", password: "p" }) });
    expect(result.digest).toEqual({ username: "u", password: "p" });
    expect(result.spec.headers).toEqual(autoHeaders);
    expect(built({ url, auth: RequestAuth.parse({ type: "digest" }) }).digest).toBeUndefined();
  });

  describe("Digest with retrying disabled", () => {
    const stored = { type: "digest", username: "u", password: "p", realm: "r", nonce: "n1", opaque: "op", disableRetry: true };
    const fixedBytes = { random: Math.random, now: Date.now, randomBytes: (n: number) => new Uint8Array(n).fill(0xab) };
    const authorization = (fields: Record<string, unknown>) => {
      const result = built({ url: "http://h/a/b?c=1#x", method: "POST", auth: RequestAuth.parse({ ...stored, ...fields }) }, { sources: fixedBytes });
      return result.spec.headers.find((header) => header.name === "Authorization")?.value;
    };

    it.each([
      ["auth without nc or cnonce", { qop: "auth" }, "auth", "00000001", "abababababababab"],
      ["the first stored qop entry, with stored nc and cnonce", { qop: " auth , auth-int", nc: "0000000a", cnonce: "cn" }, "auth", "0000000a", "cn"],
      ["no qop", { qop: "" }, "", "", ""],
    ])("%s", (_name, fields, qop, nc, cnonce) => {
      const header = authorization(fields)!;
      const response = digestResponse({ username: "u", password: "p", method: "POST", uri: "/a/b?c=1", realm: "r", nonce: "n1", algorithm: "MD5", qop, nc, cnonce, opaque: "op" });
      const qopPart = qop ? `, qop=${qop}, nc=${nc}, cnonce="${cnonce}"` : "";
      expect(header).toBe(`Digest username="u", realm="r", nonce="n1", uri="/a/b?c=1", algorithm=MD5, response="${response}"${qopPart}, opaque="op"`);
    });

    it("computes the SHA-256 response", () => {
      const header = authorization({ algorithm: "SHA-256", qop: "" })!;
      const sha = (text: string) => createHash("sha256").update(text).digest("hex");
      const expected = sha(`${sha("u:r:p")}:n1:${sha("POST:/a/b?c=1")}`);
      expect(header).toContain(`algorithm=SHA-256, response="${expected}"`);
    });
  });
});

describe("one wire request per body mode", () => {
  const base = { url: "http://h/x", method: "POST" } as const;
  const formdata = [
    { id: "1", key: "t", value: "v", kind: "text" },
    { id: "2", key: "typed", value: "{}", kind: "text", contentType: " application/json " },
    { id: "3", key: "f", kind: "file", filePath: "C:\\dir\\pic.png", contentType: "image/png" },
    { id: "4", key: "waiting", kind: "file", filePath: null },
    { id: "5", key: "off", value: "x", enabled: false },
    { id: "6", key: "", value: "no key" },
    { id: "7", key: "unix", kind: "file", filePath: "/tmp/a.bin", contentType: "   " },
  ];
  it.each([
    ["raw json", { mode: "raw", raw: '{"a":"é"}', rawLanguage: "json" }, { kind: "text", text: '{"a":"é"}' }, [["Content-Type", "application/json", "auto"], ["Content-Length", "10", "computed"]]],
    ["empty raw xml on POST", { mode: "raw", raw: "", rawLanguage: "xml" }, { kind: "text", text: "" }, [["Content-Type", "application/xml", "auto"], ["Content-Length", "0", "computed"]]],
    [
      "urlencoded",
      { mode: "urlencoded", urlencoded: rows([["a b", "c&d"], ["off", "x", false], ["", "nokey"], ["é", "*"]]) },
      { kind: "urlencoded", fields: [{ name: "a b", value: "c&d" }, { name: "é", value: "*" }] },
      [["Content-Type", "application/x-www-form-urlencoded", "auto"], ["Content-Length", String("a+b=c%26d&%C3%A9=*".length), "computed"]],
    ],
    ["empty urlencoded", { mode: "urlencoded", urlencoded: rows([["x", "1", false]]) }, { kind: "none" }, []],
    [
      "formdata",
      { mode: "formdata", formdata },
      {
        kind: "multipart",
        parts: [
          { kind: "text", name: "t", value: "v" },
          { kind: "text", name: "typed", value: "{}", contentType: " application/json " },
          { kind: "file", name: "f", path: "C:\\dir\\pic.png", fileName: "pic.png", contentType: "image/png" },
          { kind: "file", name: "unix", path: "/tmp/a.bin", fileName: "a.bin" },
        ],
      },
      [["Content-Type", "multipart/form-data; boundary=<calculated when request is sent>", "computed"], ["Content-Length", "<calculated when request is sent>", "computed"]],
    ],
    ["binary", { mode: "binary", binary: { filePath: "/data/blob" } }, { kind: "file", path: "/data/blob" }, [["Content-Type", "<from the file type>", "computed"], ["Content-Length", "<calculated when request is sent>", "computed"]]],
    ["binary without a file", { mode: "binary", binary: { filePath: null } }, { kind: "none" }, []],
    ["none keeps its stored raw text out", { mode: "none", raw: "kept" }, { kind: "none" }, []],
  ] as const)("%s", (_name, body, wire, bodyHeaders) => {
    const result = built({ ...base, body });
    expect(result.spec.body).toEqual(wire);
    const auto = bodyHeaders.filter(([, , source]) => source === "auto").map(([name, value]) => ({ name, value }));
    expect(result.spec.headers).toEqual([...autoHeaders, ...auto]);
    expect(result.hiddenHeaders).toEqual([
      ...autoHeaders.map((header) => ({ ...header, source: "auto" })),
      ...bodyHeaders.map(([name, value, source]) => ({ name, value, source })),
      { name: "Host", value: "h", source: "computed" },
    ]);
  });

  it("sends no body for an empty raw text on GET and HEAD, and the text of a non-empty one", () => {
    for (const method of ["GET", "HEAD"] as const) expect(built({ url: "h", method, body: { mode: "raw" } }).spec.body).toEqual({ kind: "none" });
    expect(built({ url: "h", method: "GET", body: { mode: "raw", raw: "q" } }).spec.body).toEqual({ kind: "text", text: "q" });
  });
});

describe("variables in the request", () => {
  const lookup = createVariableLookup({
    environment: [
      { key: "host", value: "api.test:8443" },
      { key: "id", value: "a b/c" },
      { key: "tok", value: "T" },
      { key: "h", value: "X-Trace" },
      { key: "dir", value: "/files" },
      { key: "loop", value: "{{loop}}" },
    ],
  });

  it("resolves every field that may hold references, and nothing else", () => {
    const result = built(
      {
        url: "  https://{{host}}/users/:uid?q={{id}}  ",
        method: "POST",
        pathVariables: [{ id: "p", key: "uid", value: "{{id}}", enabled: false }],
        headers: rows([["{{h}}", "{{tok}}"], ["{{h}}-off", "{{tok}}", false]]),
        body: {
          mode: "formdata",
          formdata: [
            { id: "1", key: "{{h}}", value: "{{tok}}", contentType: "{{tok}}" },
            { id: "2", key: "file", kind: "file", filePath: "{{dir}}/x.txt" },
          ],
        },
        auth: { type: "bearer", token: "{{tok}}" },
      },
      { variables: lookup },
    );
    expect(result.spec.url).toBe("https://api.test:8443/users/a%20b%2Fc?q=a%20b/c");
    expect(result.spec.headers.slice(0, 2)).toEqual([
      { name: "X-Trace", value: "T" },
      { name: "Authorization", value: "Bearer T" },
    ]);
    expect(result.spec.body).toEqual({
      kind: "multipart",
      parts: [
        { kind: "text", name: "X-Trace", value: "T", contentType: "{{tok}}" },
        { kind: "file", name: "file", path: "/files/x.txt", fileName: "x.txt" },
      ],
    });
    expect(result.hiddenHeaders.at(-1)).toEqual({ name: "Host", value: "api.test:8443", source: "computed" });
  });

  it("leaves references alone without a lookup and inserts path values as they are without encoding", () => {
    const result = built({
      url: "http://h/:v/{{x}}",
      pathVariables: [{ id: "p", key: "v", value: "a b" }],
      settings: { encodeUrl: false },
    });
    expect(result.spec.url).toBe("http://h/a b/{{x}}");
  });

  it.each([
    ["", "URL is empty"],
    ["   ", "URL is empty"],
    ["{{nothing}}", "Invalid URL: {{nothing}} (unresolved: {{nothing}})"],
    ["https://{{host2}}:{{port}}/{{host2}}", "Invalid URL: https://{{host2}}:{{port}}/{{host2}} (unresolved: {{host2}}, {{port}})"],
    ["https://{{loop}}/x", "Invalid URL: https://{{loop}}/x"],
    ["http://", "Invalid URL: http:// (it has no host)"],
    ["file:///etc/passwd", "Invalid URL: file:///etc/passwd (only http:// and https:// addresses can be sent, not file://)"],
    ["https://api.test:99999/x", 'Invalid URL: https://api.test:99999/x (the port "99999" is not a number from 0 to 65535)'],
    ["https://api.test:80a/x", 'Invalid URL: https://api.test:80a/x (the port "80a" is not a number from 0 to 65535)'],
    ["https://ann@api^test/x", 'Invalid URL: https://ann@api^test/x (the host "api^test" holds "^")'],
    ["https://api test/x", 'Invalid URL: https://api test/x (the host "api test" holds a blank)'],
  ])("refuses %j with %j", (url, message) => {
    const result = buildRequestSpec(request({ url }), { ...options, variables: lookup });
    expect(failure(result)).toBe(message);
  });
});

describe("settings", () => {
  it.each([
    [{ timeoutMs: null }, { defaultTimeoutMs: 45_000 }, { timeoutMs: 45_000, verifySsl: true }],
    [{ timeoutMs: 1500 }, { defaultTimeoutMs: 45_000 }, { timeoutMs: 1500, verifySsl: true }],
    [{ verifySsl: true }, { defaultVerifySsl: false }, { timeoutMs: 30_000, verifySsl: false }],
    [{ verifySsl: false }, { defaultVerifySsl: true }, { timeoutMs: 30_000, verifySsl: false }],
    [{ followRedirects: false, maxRedirects: 3 }, {}, { followRedirects: false, maxRedirects: 3 }],
  ])("request %j with defaults %j", (settings, defaults, expected) => {
    expect(built({ url: "h", settings }, defaults).spec).toMatchObject(expected);
  });
});

describe("warnings", () => {
  it.each([
    [
      "a user Authorization header against each header auth",
      [
        { type: "bearer", token: "t" },
        { type: "basic", username: "u" },
        { type: "oauth2" },
        { type: "digest", username: "u" },
      ],
      rows([["authorization", "mine"]]),
      (auth: { type: string }) => [
        `Authorization header is set manually; the ${{ bearer: "Bearer Token", basic: "Basic Auth", oauth2: "OAuth 2.0", digest: "Digest Auth" }[auth.type]} auth is not applied.`,
      ],
    ],
    [
      "a user header of the API key's name",
      [{ type: "apikey", key: "X-Key", value: "v" }],
      rows([["x-key", "mine"]]),
      () => ["X-Key header is set manually; the API Key auth is not applied."],
    ],
    [
      "an enabled query parameter of the API key's name",
      [{ type: "apikey", key: "k", value: "v", in: "query" }],
      rows([["k", "mine"]]),
      () => ["Query param “k” is set manually; the API Key auth is not applied."],
    ],
    [
      "Digest without a stored nonce",
      [{ type: "digest", username: "u", disableRetry: true }],
      [],
      () => ["Digest Auth: “Disable retrying” needs a nonce; the request is sent without auth."],
    ],
    [
      "Digest with a stored qop it cannot answer",
      [{ type: "digest", username: "u", nonce: "n", qop: "auth-int", disableRetry: true }],
      [],
      () => ["Digest Auth: the stored qop “auth-int” cannot be answered; the request is sent without auth."],
    ],
  ])("for %s", (_name, auths, headerRows, expected) => {
    for (const auth of auths) {
      const parsed = RequestAuth.parse(auth);
      const isQuery = parsed.type === "apikey" && parsed.in === "query";
      const result = built(
        { url: "http://h/?k=mine", headers: isQuery ? [] : headerRows, params: isQuery ? headerRows : [], auth: parsed },
        { oauth2Token: "tok" },
      );
      expect(result.warnings).toEqual(expected(auth));
      expect(result.hiddenHeaders.filter((header) => header.source === "auth")).toEqual([]);
      expect(result.digest).toBeUndefined();
      expect(result.spec.url).toBe("http://h/?k=mine");
    }
  });

  it("ignores a disabled parameter row of the API key's name", () => {
    const result = built({ url: "http://h/", params: rows([["k", "x", false]]), auth: { type: "apikey", key: "k", value: "v", in: "query" } });
    expect(result.warnings).toEqual([]);
    expect(result.spec.url).toBe("http://h/?k=v");
  });

  it("drops a user Content-Type for form-data and shows the computed one", () => {
    const result = built({
      url: "http://h/",
      method: "POST",
      headers: rows([["content-type", "text/plain"], ["X-A", "1"], ["Content-Type", "again"]]),
      body: { mode: "formdata", formdata: [{ id: "1", key: "a", value: "b" }] },
    });
    expect(result.warnings).toEqual([buildWarnings.formDataContentType]);
    expect(result.warnings[0]).toBe("Content-Type is set automatically for form-data; your header is ignored.");
    expect(result.spec.headers[0]).toEqual({ name: "X-A", value: "1" });
    expect(result.hiddenHeaders).toContainEqual({
      name: "Content-Type",
      value: "multipart/form-data; boundary=<calculated when request is sent>",
      source: "computed",
    });
  });

  it("lets user headers replace automatic and computed ones, and keeps their order and duplicates", () => {
    const result = built({
      url: "http://h:80/",
      method: "POST",
      headers: rows([[" accept ", "text/html"], ["X-Dup", "1"], ["X-Dup", "2"], ["  ", "blank key"], ["host", "other"], ["Content-Length", "9"]]),
      body: { mode: "raw", raw: "x", rawLanguage: "text" },
    });
    expect(result.spec.headers).toEqual([
      { name: "accept", value: "text/html" },
      { name: "X-Dup", value: "1" },
      { name: "X-Dup", value: "2" },
      { name: "host", value: "other" },
      { name: "Content-Length", value: "9" },
      { name: "User-Agent", value: "Velorn/1.2.3" },
      { name: "Accept-Encoding", value: "gzip, deflate, br" },
      { name: "Content-Type", value: "text/plain" },
    ]);
    expect(result.hiddenHeaders.filter((header) => header.source === "computed")).toEqual([]);
  });

  it("warns when the variables expand into too much text", () => {
    const fan = Array.from({ length: 10 }, (_, level) => ({ key: `l${level}`, value: level === 9 ? "x" : `{{l${level + 1}}}`.repeat(10) }));
    const result = built({ url: "http://h/", headers: rows([["X", "{{l0}}"]]) }, { variables: createVariableLookup({ environment: fan }) });
    expect(result.warnings).toEqual([buildWarnings.resolutionLimit]);
  });
});
