import { describe, expect, it } from "vitest";
import type { z } from "zod";
import { ITEM_TYPES } from "./fields";
import {
  CollectionPayload,
  EnvironmentPayload,
  ExamplePayload,
  FolderPayload,
  payloadSchemas,
  RequestPayload,
  WorkspaceMeta,
} from "./payloads";
import { RequestAuth } from "./request-auth";

const blankBody = {
  mode: "none",
  raw: "",
  rawLanguage: "json",
  urlencoded: [],
  formdata: [],
  binary: { filePath: null },
};
const blankScripts = { preRequest: "", postResponse: "" };

describe("defaults of a minimal payload", () => {
  // Expected records are written in field order: sealed payloads are their JSON text, so order is format.
  it.each([
    [
      "request",
      RequestPayload,
      {},
      {
        schemaVersion: 1,
        name: "New Request",
        description: "",
        method: "GET",
        url: "",
        params: [],
        pathVariables: [],
        headers: [],
        body: blankBody,
        auth: { type: "inherit" },
        scripts: blankScripts,
        settings: { timeoutMs: null, followRedirects: true, maxRedirects: 10, verifySsl: true, encodeUrl: true },
      },
    ],
    [
      "collection",
      CollectionPayload,
      { name: "  Billing API " },
      { schemaVersion: 1, name: "Billing API", description: "", auth: { type: "none" }, variables: [], scripts: blankScripts },
    ],
    [
      "folder",
      FolderPayload,
      { name: "Orders" },
      { schemaVersion: 1, name: "Orders", description: "", auth: { type: "inherit" }, scripts: blankScripts },
    ],
    [
      "example",
      ExamplePayload,
      { name: "OK", request: {}, response: { status: 200 } },
      {
        schemaVersion: 1,
        name: "OK",
        request: { method: "GET", url: "", headers: [], body: blankBody },
        response: { status: 200, statusText: "", headers: [], body: "", bodyEncoding: "utf8", responseTimeMs: null },
      },
    ],
    ["environment", EnvironmentPayload, { name: "Staging" }, { schemaVersion: 1, name: "Staging", variables: [] }],
    ["workspace meta", WorkspaceMeta, { name: " Team " }, { schemaVersion: 1, name: "Team", description: "" }],
  ])("%s", (_case, schema: z.ZodType, input, expected) => {
    expect(JSON.stringify(schema.parse(input))).toBe(JSON.stringify(expected));
  });

  it("fills row defaults inside lists and keeps field order whatever the input order", () => {
    const parsed = RequestPayload.parse({
      settings: { encodeUrl: false },
      headers: [{ enabled: false, id: "h1" }],
      body: { formdata: [{ id: "f1", kind: "file" }], mode: "formdata" },
      name: "Upload",
    });
    expect(JSON.stringify(parsed.headers)).toBe(JSON.stringify([{ id: "h1", key: "", value: "", description: "", enabled: false }]));
    expect(JSON.stringify(parsed.body.formdata)).toBe(
      JSON.stringify([
        { id: "f1", key: "", value: "", description: "", enabled: true, kind: "file", filePath: null, contentType: "" },
      ]),
    );
    expect(Object.keys(parsed)).toEqual(Object.keys(RequestPayload.parse({})));
    expect(parsed.settings).toEqual({ timeoutMs: null, followRedirects: true, maxRedirects: 10, verifySsl: true, encodeUrl: false });
  });

  it("gives each parse its own lists", () => {
    const first = RequestPayload.parse({});
    first.headers.push({ id: "h", key: "", value: "", description: "", enabled: true });
    first.body.urlencoded.push({ id: "u", key: "", value: "", description: "", enabled: true });
    expect(RequestPayload.parse({}).headers).toEqual([]);
    expect(RequestPayload.parse({}).body.urlencoded).toEqual([]);
  });

  it("drops fields it does not know, at every level", () => {
    const parsed = RequestPayload.parse({
      extra: 1,
      body: { mode: "raw", legacy: true },
      auth: { type: "bearer", token: "t", tokenType: "jwt" },
      headers: [{ id: "h1", note: "x" }],
    });
    expect(parsed).not.toHaveProperty("extra");
    expect(parsed.body).not.toHaveProperty("legacy");
    expect(parsed.auth).toEqual({ type: "bearer", token: "t" });
    expect(parsed.headers[0]).not.toHaveProperty("note");
  });
});

describe("payloads that fail", () => {
  it.each([
    ["schema version 2", RequestPayload, { schemaVersion: 2 }, ["schemaVersion"]],
    ["an empty request name (the default is for absence only)", RequestPayload, { name: "" }, ["name"]],
    ["a null request name", RequestPayload, { name: null }, ["name"]],
    ["a collection name of spaces", CollectionPayload, { name: "   " }, ["name"]],
    ["a collection without a name", CollectionPayload, {}, ["name"]],
    ["a folder name of 201 characters", FolderPayload, { name: "x".repeat(201) }, ["name"]],
    ["a null description", FolderPayload, { name: "f", description: null }, ["description"]],
    ["a description of 10,001 characters", FolderPayload, { name: "f", description: "d".repeat(10_001) }, ["description"]],
    ["a lower-case method", RequestPayload, { method: "get" }, ["method"]],
    ["a url of 8,193 characters", RequestPayload, { url: "u".repeat(8_193) }, ["url"]],
    ["a header row without id", RequestPayload, { headers: [{ key: "a" }] }, ["headers", 0, "id"]],
    ["a param row with a 65-character id", RequestPayload, { params: [{ id: "i".repeat(65) }] }, ["params", 0, "id"]],
    ["a row value of 100,001 characters", RequestPayload, { pathVariables: [{ id: "p", value: "v".repeat(100_001) }] }, ["pathVariables", 0, "value"]],
    ["a string for enabled", RequestPayload, { headers: [{ id: "h", enabled: "yes" }] }, ["headers", 0, "enabled"]],
    ["a null list", RequestPayload, { headers: null }, ["headers"]],
    ["a null body", RequestPayload, { body: null }, ["body"]],
    ["an unknown body mode", RequestPayload, { body: { mode: "graphql" } }, ["body", "mode"]],
    ["a raw body over 2,000,000", RequestPayload, { body: { raw: "r".repeat(2_000_001) } }, ["body", "raw"]],
    ["an unknown raw language", RequestPayload, { body: { rawLanguage: "yaml" } }, ["body", "rawLanguage"]],
    ["a form row of unknown kind", RequestPayload, { body: { formdata: [{ id: "f", kind: "blob" }] } }, ["body", "formdata", 0, "kind"]],
    ["a binary file path of 4,097 characters", RequestPayload, { body: { binary: { filePath: "/".repeat(4_097) } } }, ["body", "binary", "filePath"]],
    ["a time-out of 0", RequestPayload, { settings: { timeoutMs: 0 } }, ["settings", "timeoutMs"]],
    ["a time-out of 600,001", RequestPayload, { settings: { timeoutMs: 600_001 } }, ["settings", "timeoutMs"]],
    ["a time-out of 1.5", RequestPayload, { settings: { timeoutMs: 1.5 } }, ["settings", "timeoutMs"]],
    ["a time-out given as text", RequestPayload, { settings: { timeoutMs: "100" } }, ["settings", "timeoutMs"]],
    ["51 redirects", RequestPayload, { settings: { maxRedirects: 51 } }, ["settings", "maxRedirects"]],
    ["an unsafe integer for redirects", RequestPayload, { settings: { maxRedirects: 2 ** 53 } }, ["settings", "maxRedirects"]],
    ["a script of 100,001 characters", RequestPayload, { scripts: { preRequest: "s".repeat(100_001) } }, ["scripts", "preRequest"]],
    ["an example without a response status", ExamplePayload, { name: "e", request: {}, response: {} }, ["response", "status"]],
    ["an example status of 99", ExamplePayload, { name: "e", request: {}, response: { status: 99 } }, ["response", "status"]],
    ["an example status of 600", ExamplePayload, { name: "e", request: {}, response: { status: 600 } }, ["response", "status"]],
    ["an example without its request", ExamplePayload, { name: "e", response: { status: 200 } }, ["request"]],
    ["a response header without value", ExamplePayload, { name: "e", request: {}, response: { status: 200, headers: [{ key: "a" }] } }, ["response", "headers", 0, "value"]],
    ["a negative response time", ExamplePayload, { name: "e", request: {}, response: { status: 200, responseTimeMs: -1 } }, ["response", "responseTimeMs"]],
    ["a variable row with a text secret flag", EnvironmentPayload, { name: "n", variables: [{ id: "v", secret: "no" }] }, ["variables", 0, "secret"]],
    ["a workspace name of 81 characters", WorkspaceMeta, { name: "w".repeat(81) }, ["name"]],
    ["an array instead of a record", RequestPayload, [], []],
  ])("%s", (_case, schema: z.ZodType, input, path) => {
    const result = schema.safeParse(input);
    expect(result.success).toBe(false);
    expect(result.error?.issues[0]?.path).toEqual(path);
  });

  it("refuses inherited authentication on a collection with its own message", () => {
    const result = CollectionPayload.safeParse({ name: "c", auth: { type: "inherit" } });
    expect(result.error?.issues).toMatchObject([{ path: ["auth"], message: "Collections cannot inherit auth" }]);
  });

  it("throws from the parse-or-throw form", () => {
    expect(() => CollectionPayload.parse({ name: " " })).toThrow();
  });
});

describe("null where a field is nullable", () => {
  it.each([
    ["a null time-out", RequestPayload, { settings: { timeoutMs: null } }],
    ["a time-out of 600,000", RequestPayload, { settings: { timeoutMs: 600_000 } }],
    ["a file row still waiting for its file", RequestPayload, { body: { formdata: [{ id: "f", kind: "file", filePath: null }] } }],
    ["a null binary path", RequestPayload, { body: { mode: "binary", binary: { filePath: null } } }],
    ["a null response time", ExamplePayload, { name: "e", request: {}, response: { status: 204, responseTimeMs: null } }],
  ])("accepts %s", (_case, schema: z.ZodType, input) => {
    expect(schema.safeParse(input).success).toBe(true);
  });
});

describe("RequestAuth", () => {
  it.each([
    ["inherit", { type: "inherit" }],
    ["none", { type: "none" }],
    ["bearer", { type: "bearer", token: "" }],
    ["basic", { type: "basic", username: "", password: "" }],
    ["apikey", { type: "apikey", key: "", value: "", in: "header" }],
    [
      "digest",
      {
        type: "digest",
        username: "",
        password: "",
        realm: "",
        nonce: "",
        algorithm: "MD5",
        qop: "",
        nc: "",
        cnonce: "",
        opaque: "",
        disableRetry: false,
      },
    ],
    [
      "oauth2",
      {
        type: "oauth2",
        grantType: "authorization_code",
        authUrl: "",
        accessTokenUrl: "",
        clientId: "",
        clientSecret: "",
        scope: "",
        username: "",
        password: "",
        callbackUrl: "",
        state: "",
        clientAuthentication: "header",
        headerPrefix: "Bearer",
        addTokenTo: "header",
        tokenName: "",
        autoRefresh: true,
      },
    ],
  ])("a record holding only the type %s is the blank record", (type, expected) => {
    expect(JSON.stringify(RequestAuth.parse({ type }))).toBe(JSON.stringify(expected));
  });

  it.each([
    [{ type: "hawk" }, ["type"]],
    [{}, ["type"]],
    [{ type: "apikey", in: "cookie" }, ["in"]],
    [{ type: "digest", algorithm: "SHA-512" }, ["algorithm"]],
    [{ type: "oauth2", grantType: "implicit" }, ["grantType"]],
    [{ type: "oauth2", headerPrefix: "p".repeat(101) }, ["headerPrefix"]],
    [{ type: "bearer", token: "t".repeat(10_001) }, ["token"]],
  ])("refuses %j", (input, path) => {
    expect(RequestAuth.safeParse(input).error?.issues[0]?.path).toEqual(path);
  });

  it("keeps long texts untrimmed", () => {
    expect(RequestAuth.parse({ type: "basic", username: " me ", password: "t".repeat(10_000) })).toMatchObject({
      username: " me ",
    });
  });
});

describe("payloadSchemas", () => {
  it("has the payload schema of every item type", () => {
    expect(Object.keys(payloadSchemas)).toEqual([...ITEM_TYPES]);
    expect(payloadSchemas.request.parse({}).name).toBe("New Request");
    expect(payloadSchemas.environment.safeParse({ name: "Globals", variables: [{ id: "g1", key: "k" }] }).success).toBe(true);
  });
});

describe("parsing is stable on realistic payloads", () => {
  const realistic: [string, z.ZodType, unknown][] = [
    [
      "request",
      RequestPayload,
      {
        name: "Create order",
        method: "POST",
        url: "{{baseUrl}}/orders/:orderId?expand=items",
        params: [{ id: "p1", key: "expand", value: "items" }],
        pathVariables: [{ id: "v1", key: "orderId", value: "42", description: "Order" }],
        headers: [
          { id: "h1", key: "Content-Type", value: "application/json" },
          { id: "h2", key: "X-Trace", value: "ünïcødé ✓", enabled: false },
        ],
        body: {
          mode: "formdata",
          raw: '{"a": 1}',
          formdata: [
            { id: "f1", key: "meta", value: "{}", contentType: "application/json" },
            { id: "f2", key: "file", kind: "file", filePath: "/home/me/report.pdf" },
          ],
          binary: { filePath: "/tmp/blob.bin" },
        },
        auth: { type: "oauth2", grantType: "client_credentials", clientId: "id", scope: "read write" },
        scripts: { preRequest: "pm.variables.set('t', Date.now());", postResponse: "pm.test('ok', () => {});" },
        settings: { timeoutMs: 5_000, maxRedirects: 0, verifySsl: false },
      },
    ],
    [
      "collection",
      CollectionPayload,
      {
        name: "Shop",
        description: "The shop API",
        auth: { type: "apikey", key: "X-Key", value: "{{key}}", in: "query" },
        variables: [{ id: "cv1", key: "baseUrl", value: "https://api.example.test" }, { id: "cv2", key: "key", secret: true }],
      },
    ],
    [
      "example",
      ExamplePayload,
      {
        name: "Created",
        request: { method: "POST", url: "https://api.example.test/orders", body: { mode: "raw", raw: "{}" } },
        response: {
          status: 201,
          statusText: "Created",
          headers: [{ key: "Location", value: "/orders/42" }],
          body: "eyJpZCI6NDJ9",
          bodyEncoding: "base64",
          responseTimeMs: 87,
        },
      },
    ],
    ["environment", EnvironmentPayload, { name: "Production", variables: [{ id: "ev1", key: "token", value: "s3cret", secret: true }] }],
    ["folder", FolderPayload, { name: "Admin", auth: { type: "digest", username: "u", algorithm: "SHA-256-sess", disableRetry: true } }],
  ];

  it.each(realistic)("%s: parse of parse equals parse, also through its JSON text", (_case, schema, input) => {
    const once = schema.parse(input);
    expect(schema.parse(once)).toEqual(once);
    const sealedText = JSON.stringify(once);
    expect(JSON.stringify(schema.parse(JSON.parse(sealedText)))).toBe(sealedText);
  });
});
