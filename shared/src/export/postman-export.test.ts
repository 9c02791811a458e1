import { Collection } from "postman-collection";
import { describe, expect, it } from "vitest";
import { newEntityId } from "../ids/uuid";
import { payloadSchemas } from "../schemas/payloads";
import { sampleCollection, SAMPLE_AUTHS, SAMPLE_BODIES } from "../import/testing/sample-collection";
import { WorkspaceFixture } from "../import/testing/workspace-items";
import { exportPostmanCollection, postmanAuth, postmanUrl, type PayloadItem } from "./postman-collection";
import { exportPostmanEnvironment } from "./postman-environment";
import { POSTMAN_COLLECTION_V21_SCHEMA } from "./postman-schema-urls";

type Json = Record<string, any>;

const payloadItems = (fixture: WorkspaceFixture) => fixture.items as PayloadItem[];

/** Every request record of a Postman document, in document order, with the item's name. */
function requestsOf(items: Json[]): { name: string; request: Json; response: Json[]; event?: Json[] }[] {
  return items.flatMap((item) => (Array.isArray(item.item) ? requestsOf(item.item) : [item as never]));
}

const keyValues = (list: Json[] | undefined) =>
  (list ?? []).map((entry) => ({ key: entry.key, value: entry.value, disabled: entry.disabled === true }));

/** What a request must keep through the SDK: method, URL parts, headers, body and auth. */
function essentials(request: Json) {
  const body = request.body;
  return {
    method: request.method,
    url: {
      protocol: request.url.protocol,
      host: request.url.host,
      port: request.url.port,
      path: request.url.path ?? [],
      query: keyValues(request.url.query),
      variable: (request.url.variable ?? []).map((entry: Json) => ({ key: entry.key, value: entry.value })),
    },
    header: keyValues(request.header),
    body: body && {
      mode: body.mode,
      raw: body.raw,
      urlencoded: body.urlencoded && keyValues(body.urlencoded),
      formdata: body.formdata?.map((entry: Json) => ({ key: entry.key, type: entry.type, value: entry.value, src: entry.src, disabled: entry.disabled === true })),
      file: body.file?.src,
    },
    auth: request.auth && { type: request.auth.type, params: keyValues(request.auth[request.auth.type]) },
  };
}

describe("exportPostmanCollection", () => {
  const { fixture, collectionId } = sampleCollection();
  const document = exportPostmanCollection(payloadItems(fixture), collectionId) as Json;

  it("writes a v2.1 document that the Postman SDK reads back with every request intact", () => {
    expect(document.info).toEqual({ _postman_id: collectionId, name: "Shop API — ünïcødé 🛒", description: "Everything the shop offers.", schema: POSTMAN_COLLECTION_V21_SCHEMA });
    const reread = new Collection(document as never).toJSON() as Json;
    const ours = requestsOf(document.item);
    const theirs = requestsOf(reread.item);
    const requestCount = fixture.items.filter((item) => item.type === "request").length;
    expect(ours).toHaveLength(requestCount);
    expect(theirs.map((entry) => entry.name)).toEqual(ours.map((entry) => entry.name));
    theirs.forEach((entry, index) => expect(essentials(entry.request)).toEqual(essentials(ours[index]!.request)));
    expect(theirs.flatMap((entry) => entry.response.map((response: Json) => [response.name, response.code]))).toEqual([
      ["Found ✓", 200],
      ["Missing", 404],
    ]);
    expect(keyValues(reread.variable)).toEqual(keyValues(document.variable));
    expect(reread.auth).toEqual(document.auth);
  });

  it("converts every auth type and leaves inherited auth out", () => {
    const converted = SAMPLE_AUTHS.map((auth) => postmanAuth(payloadSchemas.request.parse({ auth }).auth));
    expect(converted[0]).toBeUndefined();
    expect(converted[1]).toEqual({ type: "noauth" });
    const params = (index: number) => Object.fromEntries((converted[index]![SAMPLE_AUTHS[index]!.type] as Json[]).map((p) => [p.key, p.value]));
    expect(params(5)).toMatchObject({ algorithm: "SHA-256-sess", clientNonce: "c", disableRetryRequest: true });
    expect(params(6)).toMatchObject({ grant_type: "authorization_code_with_pkce", redirect_uri: "http://127.0.0.1:4000/oauth2/callback", addTokenTo: "queryParams", client_authentication: "body", headerPrefix: "Token" });
    expect(params(6)).not.toHaveProperty("autoRefresh");
  });

  it("writes bodies by mode, file parts with their paths", () => {
    const bodies = requestsOf(document.item)
      .filter((entry) => entry.name.startsWith("Body"))
      .map((entry) => entry.request.body);
    expect(bodies).toHaveLength(SAMPLE_BODIES.length);
    expect(bodies[0]).toBeUndefined();
    expect(bodies[1]).toEqual({ mode: "raw", raw: SAMPLE_BODIES[1].raw, options: { raw: { language: "json" } } });
    expect(bodies[4].formdata).toEqual([
      { key: "field", type: "text", value: "value", description: "a text part" },
      { key: "upload", type: "file", src: "/home/user/photo.png", contentType: "image/png" },
      { key: "later", type: "file", src: "", disabled: true },
    ]);
    expect(bodies[5]).toEqual({ mode: "file", file: { src: "/tmp/body.bin" } });
  });

  it("renames the script object and splits scripts into lines", () => {
    const order = requestsOf(document.item).find((entry) => entry.name === "Get order")!;
    expect(order.event?.map((event: Json) => event.listen)).toEqual(["prerequest", "test"]);
    expect((order as Json).event[0].script.exec).toEqual([
      "const vn2 = pm.variables.get(`id-${pm.info.requestName}`);",
      "// vn stays in comments",
      "console.log(pm);",
    ]);
    expect(document.event).toEqual([{ listen: "prerequest", script: { type: "text/javascript", exec: ["pm.environment.set('t', Date.now());"] } }]);
  });

  it("writes examples with their status, headers and only text bodies", () => {
    const examples = new WorkspaceFixture();
    const collection = examples.add("collection", null, { name: "C" });
    const request = examples.add("request", collection, { name: "R" });
    examples.add("example", request, { name: "Text", request: {}, response: { status: 201, statusText: "Created", body: "made" } });
    examples.add("example", request, { name: "Binary", request: {}, response: { status: 200, body: "AAEC", bodyEncoding: "base64", responseTimeMs: 12 } });
    const [entry] = requestsOf((exportPostmanCollection(payloadItems(examples), collection) as Json).item);
    expect(entry!.response.map((response) => [response.status, response.code, response.body, response.responseTime])).toEqual([
      ["Created", 201, "made", undefined],
      ["", 200, "", 12],
    ]);
  });

  it("fails for an id that is not a collection", () => {
    const environment = fixture.add("environment", null, { name: "Env" });
    expect(() => exportPostmanCollection(payloadItems(fixture), environment)).toThrow("Collection not found");
    expect(() => exportPostmanCollection(payloadItems(fixture), newEntityId())).toThrow("Collection not found");
  });
});

describe("postmanUrl", () => {
  it.each([
    ["{{baseUrl}}/users/:id?x=1", { raw: "{{baseUrl}}/users/:id?x=1", host: ["{{baseUrl}}"], path: ["users", ":id"] }],
    ["http://localhost:8080/a//b/", { raw: "http://localhost:8080/a//b/", protocol: "http", host: ["localhost"], port: "8080", path: ["a", "", "b", ""] }],
    ["https://{{host}}:8080/x#frag", { raw: "https://{{host}}:8080/x#frag", protocol: "https", host: ["{{host}}:8080"], path: ["x"] }],
    ["api.example.com", { raw: "api.example.com", host: ["api", "example", "com"] }],
  ])("splits %s into its parts", (url, expected) => {
    expect(postmanUrl(url, [], [])).toEqual(expected);
  });

  it("writes the query and path-variable rows, descriptions and disabled flags only when set", () => {
    const rows = [
      { id: "1", key: "a", value: "1", description: "", enabled: true },
      { id: "2", key: "b", value: "2", description: "bee", enabled: false },
    ];
    const url = postmanUrl("x/:a", rows, rows.slice(0, 1));
    expect(url.query).toEqual([{ key: "a", value: "1" }, { key: "b", value: "2", description: "bee", disabled: true }]);
    expect(url.variable).toEqual([{ key: "a", value: "1" }]);
  });
});

describe("exportPostmanEnvironment", () => {
  it("writes the variables with their types and the export stamp", () => {
    const fixture = new WorkspaceFixture();
    const id = fixture.add("environment", null, {
      name: "Staging",
      variables: [
        { id: "1", key: "host", value: "staging.example.com" },
        { id: "2", key: "key", value: "k", secret: true, enabled: false },
      ],
    });
    const item = fixture.items[0]!;
    const document = exportPostmanEnvironment({ id, payload: item.payload as never }, "1.2.3", new Date("2026-05-01T12:00:00Z"));
    expect(document).toEqual({
      id,
      name: "Staging",
      values: [
        { key: "host", value: "staging.example.com", type: "default", enabled: true },
        { key: "key", value: "k", type: "secret", enabled: false },
      ],
      _postman_variable_scope: "environment",
      _postman_exported_at: "2026-05-01T12:00:00.000Z",
      _postman_exported_using: "Velorn/1.2.3",
    });
  });
});
