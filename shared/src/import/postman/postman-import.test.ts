import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { failureOf } from "../../crypto/testing/expect-failure";
import { detectImportFormat } from "../detect-format";
import { ImportError } from "../import-error";
import type { ImportResult } from "../import-result";
import { runImport } from "../run-import";
import { treeShape } from "../testing/workspace-items";
import { importPostmanAuth } from "./postman-auth";
import { importPostmanCollection } from "./postman-collection-import";
import { importPostmanEnvironment } from "./postman-environment-import";
import { importPostmanBody, importPostmanRequest } from "./postman-request";
import { importPostmanScripts } from "./postman-scripts";
import { createScriptRunner } from "../../scripting/script-runner";
import { loadNodeChaiSource, loadNodeScriptEngine } from "../../scripting/testing/node-engine";
import { recordingHost, scriptInput } from "../../scripting/testing/script-fixtures";

const fixture = (name: string) => readFileSync(new URL(`./fixtures/${name}`, import.meta.url), "utf8");
const withoutIds = (value: unknown): unknown => JSON.parse(JSON.stringify(value, (key, inner) => (key === "id" ? undefined : inner)));
const payloadNamed = (result: ImportResult, name: string) => result.items.find((item) => item.payload.name === name)!.payload as Record<string, any>;

const V21_SCHEMA = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";
const collectionOf = (item: unknown[], extra: Record<string, unknown> = {}) => ({ info: { name: "C", schema: V21_SCHEMA }, item, ...extra });

function collecting(): { warnings: string[]; warn: (text: string) => void } {
  const warnings: string[] = [];
  return { warnings, warn: (text) => warnings.push(text) };
}

describe("importPostmanCollection", () => {
  const v21 = importPostmanCollection(fixture("shop.v2.1.json"));
  const v20 = importPostmanCollection(fixture("shop.v2.0.json"));

  it("reads the v2.0 and v2.1 forms of one collection to the same items", () => {
    expect(v20.warnings).toEqual(v21.warnings);
    expect(withoutIds(treeShape(v20.items))).toEqual(withoutIds(treeShape(v21.items)));
    expect(v21.items.map((item) => [item.type, item.payload.name])).toEqual([
      ["collection", "Shop"],
      ["folder", "Users"],
      ["request", "Get user"],
      ["example", "Found"],
      ["example", "Gone"],
      ["request", "Create user"],
      ["request", "Upload"],
    ]);
  });

  it("maps the collection's auth, variables and scripts", () => {
    expect(v21).toMatchObject({ kind: "collection", name: "Shop" });
    expect(payloadNamed(v21, "Shop")).toMatchObject({
      description: "The shop's API.",
      auth: { type: "bearer", token: "{{token}}" },
      scripts: { preRequest: "pm.environment.set('n', 1);\n", postResponse: "" },
    });
    expect(withoutIds(payloadNamed(v21, "Shop").variables)).toEqual([
      { key: "baseUrl", value: "https://shop.example.com", description: "", enabled: true, secret: false },
      { key: "token", value: "t0ken", description: "the API token", enabled: true, secret: true },
      { key: "legacy", value: "1", description: "", enabled: false, secret: false },
    ]);
    expect(payloadNamed(v21, "Users")).toMatchObject({ description: "User accounts", auth: { type: "basic", username: "admin", password: "pw" }, scripts: { postResponse: "pm.test('ok', () => {});" } });
  });

  it("maps URLs, query rows, path variables, headers and methods", () => {
    const get = payloadNamed(v21, "Get user");
    expect(get.url).toBe("{{baseUrl}}/users/:id?expand=orders&debug");
    expect(withoutIds(get.params)).toEqual([
      { key: "expand", value: "orders", description: "", enabled: true },
      { key: "debug", value: "", description: "", enabled: false },
    ]);
    expect(withoutIds(get.pathVariables)).toEqual([{ key: "id", value: "42", description: "user id", enabled: true }]);
    expect(get.headers.map((row: any) => [row.key, row.enabled])).toEqual([["Accept", true], ["X-Trace", false]]);
    expect(get.auth).toEqual({ type: "inherit" });
    const create = payloadNamed(v21, "Create user");
    expect(create).toMatchObject({ method: "POST", url: "{{baseUrl}}/users", params: [], body: { mode: "raw", rawLanguage: "json" }, auth: { type: "apikey", key: "X-Key", value: "secret", in: "query" } });
    const upload = payloadNamed(v21, "Upload");
    expect(upload.url).toBe("https://upload.example.com:8443/v1/files?a=1&flag");
    expect(upload.params.map((row: any) => [row.key, row.value, row.enabled])).toEqual([["a", "1", true], ["b", "2", false], ["flag", "", true]]);
    expect(upload.auth).toEqual({ type: "none" });
  });

  it("imports form-data file fields without their paths, and says so", () => {
    expect(payloadNamed(v21, "Upload").body.formdata.map((row: any) => [row.key, row.value, row.kind, row.filePath, row.contentType])).toEqual([
      ["caption", "A photo", "text", null, ""],
      ["photo", "", "file", null, "image/png"],
    ]);
    expect(v21.warnings).toEqual(["File fields in form-data bodies need their files chosen again."]);
  });

  it("imports examples with their original request, status and headers", () => {
    expect(payloadNamed(v21, "Found")).toMatchObject({
      request: { method: "GET", url: "{{baseUrl}}/users/42" },
      response: { status: 200, statusText: "OK", headers: [{ key: "Content-Type", value: "application/json" }], body: '{"id":42}', bodyEncoding: "utf8", responseTimeMs: 31 },
    });
    expect(payloadNamed(v21, "Gone")).toMatchObject({ request: { url: "{{baseUrl}}/users/:id?expand=orders&debug" }, response: { status: 404, responseTimeMs: null } });
  });

  it("skips examples without a valid status code, naming each", () => {
    const result = importPostmanCollection(
      collectionOf([{ name: "R", request: "https://x", response: [{ name: "Zero", code: 0 }, { name: "None" }, { code: 600 }, { name: "Ok", code: 201 }] }]),
    );
    expect(result.items.map((item) => item.payload.name)).toEqual(["C", "R", "Ok"]);
    expect(result.warnings).toEqual([
      'Examples without a valid status code were skipped ("Zero").',
      'Examples without a valid status code were skipped ("None").',
      'Examples without a valid status code were skipped ("Example").',
    ]);
  });

  it("flattens folders nested beyond eight into the eighth, warning once", () => {
    let items: unknown[] = [{ name: "deep request", request: "https://x/deep" }];
    for (let level = 10; level >= 1; level--) items = [{ name: `F${level}`, item: [...items, { name: `R${level}`, request: "https://x" }] }];
    const result = importPostmanCollection(collectionOf(items));
    const folders = result.items.filter((item) => item.type === "folder");
    expect(folders.map((item) => item.payload.name)).toEqual(["F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"]);
    const eighth = folders[7]!.id;
    expect(result.items.filter((item) => item.parentId === eighth).map((item) => item.payload.name)).toEqual(["deep request", "R10", "R9", "R8"]);
    expect(result.warnings).toEqual(["Folders nested more than 8 deep were flattened into their parent."]);
  });

  it("walks a hostile nesting depth without exhausting the stack", () => {
    let items: unknown[] = [{ name: "bottom", request: "https://x" }];
    for (let level = 0; level < 20_000; level++) items = [{ name: "F", item: items }];
    const result = importPostmanCollection(collectionOf(items));
    expect(result.items.at(-1)!.payload.name).toBe("bottom");
    expect(result.items.filter((item) => item.type === "folder")).toHaveLength(8);
  });

  it("leaves out a request whose payload is refused, with its examples, and goes on", () => {
    const result = importPostmanCollection(
      collectionOf([
        { name: "Bad", request: { url: `https://x/${"p".repeat(8_192)}` }, response: [{ name: "E", code: 200 }] },
        { name: "Good", request: "https://x" },
        { name: "Entry without a request" },
        "not an object",
      ]),
    );
    expect(result.items.map((item) => item.payload.name)).toEqual(["C", "Good"]);
    expect(result.warnings).toEqual([expect.stringMatching(/^Skipped request "Bad": url .+\.$/)]);
  });

  it("names unnamed requests by method and URL, and keeps ids such as __proto__ as data", () => {
    const result = importPostmanCollection(
      collectionOf([{ request: { method: "DELETE", url: "https://x/1" } }, { name: "__proto__", item: [{ name: "constructor", request: "https://y" }] }], {
        variable: [{ key: "__proto__", value: "p" }, { key: "hasOwnProperty", value: "h" }],
      }),
    );
    expect(result.items.map((item) => item.payload.name)).toEqual(["C", "DELETE https://x/1", "__proto__", "constructor"]);
    expect(payloadNamed(result, "C").variables.map((row: any) => row.key)).toEqual(["__proto__", "hasOwnProperty"]);
  });

  it.each([
    ["text that is not JSON", "{ nope", "The file is not valid JSON."],
    ["a document without info", { item: [] }, "Not a Postman collection."],
    ["an array", [], "Not a Postman collection."],
    ["a v1 schema", { info: { name: "C", schema: "https://schema.getpostman.com/json/collection/v1.0.0/collection.json" } }, "Only Postman Collection v2.0 and v2.1 can be imported (export as v2.1)."],
  ])("refuses %s", (_case, input, message) => {
    const error = failureOf(() => importPostmanCollection(input));
    expect(error).toBeInstanceOf(ImportError);
    if (typeof message === "string") expect(error.message).toBe(message);
    else expect(error.message).toMatch(message);
  });

  it("keeps what has a row one past a bound, leaving out only that row and saying why", () => {
    const result = importPostmanCollection(
      collectionOf(
        [{ name: "List orders", request: { url: "https://x", header: [{ key: "X-Big", value: "v".repeat(100_001) }, { key: "Accept", value: "*/*" }] } }],
        { variable: [{ key: "k".repeat(1_025) }, { key: "base", value: "https://x" }] },
      ),
    );
    expect(result.items.map((item) => item.payload.name)).toEqual(["C", "List orders"]);
    expect(payloadNamed(result, "C").variables.map((row: any) => row.key)).toEqual(["base"]);
    expect(payloadNamed(result, "List orders").headers.map((row: any) => row.key)).toEqual(["Accept"]);
    expect(result.warnings).toEqual([
      'Left out row 1 of variables in "C": its key is longer than 1,024 characters.',
      'Left out row 1 of headers in "List orders": its value is longer than 100,000 characters.',
    ]);
  });

  it("accepts a schema-less collection with a Postman id, reached through detection", () => {
    const text = JSON.stringify({ info: { _postman_id: "x", name: "  " }, item: [{ name: "R", request: "https://x?a=1&&b" }] });
    const result = runImport(detectImportFormat(text));
    expect(result.name).toBe("Imported collection");
    expect(payloadNamed(result, "R").params.map((row: any) => [row.key, row.value])).toEqual([["a", "1"], ["b", ""]]);
  });
});

describe("importPostmanAuth", () => {
  it.each([
    ["no auth on a collection", undefined, "none", { type: "none" }],
    ["no auth below it", null, "inherit", { type: "inherit" }],
    ["inherit on a collection", { type: "inherit" }, "none", { type: "none" }],
    ["inherit on a folder", { type: "inherit" }, "inherit", { type: "inherit" }],
    ["noauth", { type: "noauth" }, "inherit", { type: "none" }],
    ["a later key winning", { type: "bearer", bearer: [{ key: "token", value: "a" }, { key: "token", value: "b" }] }, "inherit", { type: "bearer", token: "b" }],
    ["a missing parameter", { type: "basic", basic: [{ key: "username", value: 7 }] }, "inherit", { type: "basic", username: "7", password: "" }],
    ["an API key in a header", { type: "apikey", apikey: { key: "K", value: "V", in: "cookie" } }, "inherit", { type: "apikey", key: "K", value: "V", in: "header" }],
    [
      "digest with an unknown algorithm and a boolean retry flag",
      { type: "digest", digest: { username: "u", algorithm: "SHA-512", clientNonce: "cn", disableRetryRequest: true, realm: "r" } },
      "inherit",
      { type: "digest", username: "u", password: "", realm: "r", nonce: "", algorithm: "MD5", qop: "", nc: "", cnonce: "cn", opaque: "", disableRetry: true },
    ],
  ] as const)("reads %s", (_case, auth, fallback, expected) => {
    const { warnings, warn } = collecting();
    expect(importPostmanAuth(auth, fallback, warn)).toEqual(expected);
    expect(warnings).toEqual([]);
  });

  it.each([
    ["authorization_code", "authorization_code"],
    ["authorization_code_with_pkce", "authorization_code_pkce"],
    ["client_credentials", "client_credentials"],
    ["password_credentials", "password"],
    ["", "authorization_code"],
  ])("maps the OAuth 2.0 grant %j to %s", (grant, grantType) => {
    const { warnings, warn } = collecting();
    expect(importPostmanAuth({ type: "oauth2", oauth2: { grant_type: grant } }, "inherit", warn)).toMatchObject({ grantType });
    expect(warnings).toEqual([]);
  });

  it("reads every OAuth 2.0 field", () => {
    const oauth2 = [
      ["grant_type", "client_credentials"], ["authUrl", "https://a"], ["accessTokenUrl", "https://t"], ["clientId", "id"],
      ["clientSecret", "s"], ["scope", "read"], ["username", "u"], ["password", "p"], ["redirect_uri", "https://cb"],
      ["state", "st"], ["client_authentication", "body"], ["headerPrefix", ""], ["addTokenTo", "queryParams"], ["tokenName", "n"],
    ].map(([key, value]) => ({ key, value }));
    expect(importPostmanAuth({ type: "oauth2", oauth2 }, "inherit", () => {})).toEqual({
      type: "oauth2", grantType: "client_credentials", authUrl: "https://a", accessTokenUrl: "https://t", clientId: "id",
      clientSecret: "s", scope: "read", username: "u", password: "p", callbackUrl: "https://cb", state: "st",
      clientAuthentication: "body", headerPrefix: "", addTokenTo: "query", tokenName: "n", autoRefresh: true,
    });
    expect(importPostmanAuth({ type: "oauth2", oauth2: {} }, "inherit", () => {})).toMatchObject({ headerPrefix: "Bearer", addTokenTo: "header", clientAuthentication: "header" });
  });

  it.each([
    [{ type: "oauth2", oauth2: { grant_type: "implicit" } }, { type: "oauth2", grantType: "authorization_code" }, 'OAuth 2.0 grant "implicit" isn\'t supported; imported as authorization code.'],
    [{ type: "hawk", hawk: [] }, { type: "none" }, 'Auth type "hawk" isn\'t supported; those requests were imported with no auth.'],
  ])("warns about %j", (auth, expected, warning) => {
    const { warnings, warn } = collecting();
    expect(importPostmanAuth(auth, "inherit", warn)).toMatchObject(expected);
    expect(warnings).toEqual([warning]);
  });
});

describe("importPostmanRequest and importPostmanBody", () => {
  it("turns an unsupported method into GET with a warning naming it", () => {
    const { warnings, warn } = collecting();
    expect(importPostmanRequest({ method: "purge", url: "https://x" }, warn).method).toBe("GET");
    expect(importPostmanRequest({ url: "https://x" }, warn).method).toBe("GET");
    expect(warnings).toEqual(["Method PURGE isn't supported; those requests were imported as GET."]);
  });

  it.each([
    ["raw JSON by its text", { mode: "raw", raw: ' [1, 2] ' }, [], { mode: "raw", raw: " [1, 2] ", rawLanguage: "json" }, []],
    ["raw XML by the content type", { mode: "raw", raw: "<a/>" }, [["content-type", "application/xml"]], { mode: "raw", rawLanguage: "xml" }, []],
    ["raw by its declared language", { mode: "raw", raw: "{}", options: { raw: { language: "HTML" } } }, [], { mode: "raw", rawLanguage: "html" }, []],
    ["raw text that only looks like JSON", { mode: "raw", raw: "{not json" }, [], { mode: "raw", rawLanguage: "text" }, []],
    ["url-encoded fields", { mode: "urlencoded", urlencoded: [{ key: "a", value: "1", disabled: true }] }, [], { mode: "urlencoded", urlencoded: [{ key: "a", value: "1", enabled: false }] }, []],
    ["a file body", { mode: "file", file: { src: "/x" } }, [], { mode: "binary", binary: { filePath: null } }, ["Binary (file) bodies need their files chosen again."]],
    ["an unknown mode", { mode: "stream" }, [], { mode: "none" }, []],
    ["no body", "text", [], { mode: "none" }, []],
  ])("reads %s", (_case, body, headers, expected, expectedWarnings) => {
    const { warnings, warn } = collecting();
    const rows = headers.map(([key, value]) => ({ id: "h", key: key!, value: value!, description: "", enabled: true }));
    expect(importPostmanBody(body, rows, warn)).toMatchObject(expected);
    expect(warnings).toEqual(expectedWarnings);
  });

  it.each([
    ["JSON variables", { query: "{ me { id } }", variables: '{"a": 1}' }, { query: "{ me { id } }", variables: { a: 1 } }],
    ["variables that are not JSON", { query: "q", variables: "{a:" }, { query: "q", variables: "{a:" }],
    ["no variables", { query: "q", variables: "" }, { query: "q", variables: {} }],
  ])("turns a GraphQL body with %s into raw JSON", (_case, graphql, expected) => {
    const { warnings, warn } = collecting();
    const body = importPostmanBody({ mode: "graphql", graphql }, [], warn);
    expect(body).toMatchObject({ mode: "raw", rawLanguage: "json", raw: JSON.stringify(expected, null, 2) });
    expect(warnings).toEqual(["GraphQL bodies were imported as raw JSON ({ query, variables })."]);
  });
});

describe("importPostmanScripts", () => {
  it("joins the enabled, non-blank scripts of each kind in their order, each in a block of its own; one alone stays byte for byte", () => {
    const scripts = importPostmanScripts([
      { listen: "prerequest", script: { exec: ["first"] } },
      { listen: "prerequest", script: { exec: ["  ", ""] } },
      { listen: "prerequest", disabled: true, script: { exec: ["disabled"] } },
      { listen: "prerequest", script: { exec: ["pm.a();", 42, null] } },
      { listen: "test", script: { exec: "pm.test('t', () => {});\r\n" } },
      { listen: "other", script: { exec: "ignored" } },
      "junk",
    ]);
    expect(scripts).toEqual({ preRequest: "{\nfirst\n}\n{\npm.a();\n42\n\n}", postResponse: "pm.test('t', () => {});\r\n" });
    expect(importPostmanScripts({ listen: "test" })).toEqual({ preRequest: "", postResponse: "" });
  });

  it("keeps every test event of an item, and they all run though each declares the same names", async () => {
    const scripts = importPostmanScripts([
      { listen: "test", script: { exec: ["const body = pm.response.json();", "pm.test('status', () => pm.response.to.have.status(201));"] } },
      { listen: "prerequest", script: { exec: "pm.environment.set('ts', Date.now());" } },
      { listen: "test", script: { exec: ["const body = pm.response.json();", "function check() { return body.id; }", "pm.test('id', () => pm.expect(check()).to.be.a('number'));"] } },
      { listen: "test", script: { exec: "let body = 1; pm.test('fast', () => pm.expect(pm.response.responseTime).to.be.below(500));" } },
      { listen: "constructor", script: { exec: "ignored" } },
    ]);
    expect(scripts.preRequest).toBe("pm.environment.set('ts', Date.now());");
    const runner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource);
    const output = await runner.run(scriptInput("post", scripts.postResponse), recordingHost().host);
    expect(output.error).toBeUndefined();
    expect(output.tests).toEqual([
      { name: "status", passed: true },
      { name: "id", passed: true },
      { name: "fast", passed: true },
    ]);
  });
});

describe("importPostmanEnvironment", () => {
  it.each([
    ["an environment", { name: "Staging", _postman_variable_scope: "environment" }, "Staging"],
    ["globals", { _postman_variable_scope: "globals" }, "Imported environment"],
  ])("imports %s as one environment", (_case, head, name) => {
    const values = [
      { key: "host", value: "x", type: "default" },
      { key: "key", value: 12, type: "secret", enabled: false },
      "junk",
    ];
    const result = importPostmanEnvironment(JSON.stringify({ ...head, values }));
    expect(result).toMatchObject({ kind: "environment", name, warnings: [] });
    expect(result.items).toHaveLength(1);
    expect(withoutIds(result.items[0]!.payload)).toEqual({
      schemaVersion: 1,
      name,
      variables: [
        { key: "host", value: "x", description: "", enabled: true, secret: false },
        { key: "key", value: "12", description: "", enabled: false, secret: true },
      ],
    });
  });

  it.each([
    ["text that is not JSON", "nope", "The file is not valid JSON."],
    ["values that are no list", { values: {} }, "Not a Postman environment."],
  ])("refuses %s", (_case, input, message) => {
    const error = failureOf(() => importPostmanEnvironment(input));
    expect(error).toBeInstanceOf(ImportError);
    if (typeof message === "string") expect(error.message).toBe(message);
    else expect(error.message).toMatch(message);
  });
});
