import { newEntityId } from "../../ids/uuid";
import { WorkspaceFixture } from "./workspace-items";

const row = (key: string, value: string, extra: Record<string, unknown> = {}) => ({ id: newEntityId(), key, value, ...extra });

/** One request per auth type, so every converter is exercised. */
export const SAMPLE_AUTHS = [
  { type: "inherit" },
  { type: "none" },
  { type: "bearer", token: "{{token}}" },
  { type: "basic", username: "ада", password: "p@ss:word" },
  { type: "apikey", key: "X-Api-Key", value: "k-123", in: "query" },
  {
    type: "digest",
    username: "u",
    password: "p",
    realm: "r",
    nonce: "n",
    algorithm: "SHA-256-sess",
    qop: "auth",
    nc: "00000001",
    cnonce: "c",
    opaque: "o",
    disableRetry: true,
  },
  {
    type: "oauth2",
    grantType: "authorization_code_pkce",
    authUrl: "https://id.example.com/authorize",
    accessTokenUrl: "https://id.example.com/token",
    clientId: "client",
    clientSecret: "secret",
    scope: "read write",
    username: "",
    password: "",
    callbackUrl: "http://127.0.0.1:4000/oauth2/callback",
    state: "xyz",
    clientAuthentication: "body",
    headerPrefix: "Token",
    addTokenTo: "query",
    tokenName: "main",
    autoRefresh: true,
  },
] as const;

/** Bodies of every mode the Postman format can carry. */
export const SAMPLE_BODIES = [
  { mode: "none" },
  { mode: "raw", raw: '{\n  "name": "Zoë 🚀"\n}', rawLanguage: "json" },
  { mode: "raw", raw: "<a>ü</a>", rawLanguage: "xml" },
  { mode: "urlencoded", urlencoded: [row("a", "1"), row("b", "two words", { enabled: false, description: "off" })] },
  {
    mode: "formdata",
    formdata: [
      row("field", "value", { description: "a text part" }),
      { ...row("upload", ""), kind: "file", filePath: "/home/user/photo.png", contentType: "image/png" },
      { ...row("later", ""), kind: "file", filePath: null, enabled: false },
    ],
  },
  { mode: "binary", binary: { filePath: "/tmp/body.bin" } },
] as const;

/**
 * A collection with nested folders, one request per auth type and per body mode, scripts, examples and
 * unicode names; answers the fixture and the collection's id.
 */
export function sampleCollection(fixture = new WorkspaceFixture()): { fixture: WorkspaceFixture; collectionId: string } {
  const collectionId = fixture.add("collection", null, {
    name: "Shop API — ünïcødé 🛒",
    description: "Everything the shop offers.",
    auth: { type: "bearer", token: "{{token}}" },
    variables: [
      { ...row("baseUrl", "https://api.example.com"), description: "where it runs" },
      { ...row("token", "s3cr3t"), secret: true },
      { ...row("old", "x"), enabled: false },
    ],
    scripts: { preRequest: "vn.environment.set('t', Date.now());", postResponse: "" },
  });
  const folder = fixture.add("folder", collectionId, {
    name: "Orders 📦",
    description: "Order handling",
    auth: { type: "basic", username: "a", password: "b" },
    scripts: { preRequest: "", postResponse: "vn.test('ok', () => vn.response.to.have.status(200));" },
  });
  const inner = fixture.add("folder", folder, { name: "Nested 日本語" });

  SAMPLE_AUTHS.forEach((auth, index) => {
    fixture.add("request", index % 2 ? folder : inner, {
      name: `Auth ${auth.type}`,
      method: "GET",
      url: `{{baseUrl}}/auth/${auth.type}?page=1`,
      params: [row("page", "1"), row("debug", "true", { enabled: false })],
      auth,
    });
  });

  SAMPLE_BODIES.forEach((body, index) => {
    fixture.add("request", collectionId, {
      name: `Body ${body.mode} ${index}`,
      description: index === 1 ? "Sends JSON" : "",
      method: "POST",
      url: "http://localhost:8080/users/:id/items",
      pathVariables: [row("id", "42", { description: "the user" })],
      headers: [row("Content-Type", "application/json"), row("X-Off", "1", { enabled: false })],
      body,
    });
  });

  const withExamples = fixture.add("request", folder, {
    name: "Get order",
    method: "GET",
    url: "https://{{host}}:8443/orders/:orderId",
    pathVariables: [row("orderId", "7")],
    scripts: {
      preRequest: "const vn2 = vn.variables.get(`id-${vn.info.requestName}`);\n// vn stays in comments\nconsole.log(vn);",
      postResponse: "vn.test(\"status\", () => vn.expect(vn.response.code).to.equal(200));",
    },
  });
  fixture.add("example", withExamples, {
    name: "Found ✓",
    request: { method: "GET", url: "https://{{host}}:8443/orders/7", headers: [row("Accept", "application/json")] },
    response: {
      status: 200,
      statusText: "OK",
      headers: [{ key: "Content-Type", value: "application/json" }],
      body: '{"id":7}',
      responseTimeMs: 35,
    },
  });
  fixture.add("example", withExamples, {
    name: "Missing",
    request: { method: "GET", url: "https://{{host}}:8443/orders/0" },
    response: { status: 404, statusText: "Not Found", body: "" },
  });
  return { fixture, collectionId };
}
