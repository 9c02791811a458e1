import { describe, expect, it } from "vitest";
import type { CollectionPayload, FolderPayload, RequestPayload } from "../../schemas/payloads";
import { detectImportFormat } from "../detect-format";
import { ImportError } from "../import-error";
import type { ImportResult } from "../import-result";
import { runImport } from "../run-import";
import { importOpenApi } from "./openapi-import";
import { RefResolver } from "./ref-resolver";
import { EXAMPLE_CUT_SHORT_WARNING, exampleFromSchema } from "./schema-example";

const doc = (extra: Record<string, unknown> = {}) => ({ openapi: "3.0.3", info: { title: "Shop" }, paths: {}, ...extra });

function parts(result: ImportResult) {
  const [collection, ...rest] = result.items;
  return {
    collection: collection!.payload as CollectionPayload,
    folders: rest.filter((item) => item.type === "folder").map((item) => ({ id: item.id, parentId: item.parentId, ...(item.payload as FolderPayload) })),
    requests: rest.filter((item) => item.type === "request").map((item) => ({ parentId: item.parentId, ...(item.payload as RequestPayload) })),
  };
}
const pairs = (rows: readonly { key: string; value: string; enabled: boolean }[]) => rows.map((row) => [row.key, row.value, row.enabled]);
const variables = (collection: CollectionPayload) => collection.variables.map((row) => [row.key, row.value, row.secret]);

describe("versions and detection", () => {
  it.each([
    { text: "openapi: 3.1.0\ninfo: { title: A }\npaths: {}", ok: true },
    { text: '{"openapi":"3.0.3","info":{"title":"A"},"paths":{}}', ok: true },
    { text: "openapi: 3.1\ninfo: { title: A }\npaths: {}", ok: true },
    { text: "openapi: 3.0\ninfo: { title: A }\npaths: {}", ok: true },
    { text: 'openapi: "3.1"\ninfo: { title: A }\npaths: {}', ok: true },
    { text: "openapi: 3.2.0\ninfo: { title: A }\npaths: {}", message: "OpenAPI 3.2.0 isn’t supported (3.0 and 3.1 are)." },
    { text: "openapi: 2.0\ninfo: { title: A }", message: "OpenAPI 2.0 isn’t supported (3.0 and 3.1 are)." },
    { text: 'swagger: "2.0"\ninfo: { title: A }', message: "Swagger 2.0 isn’t supported; convert it to OpenAPI 3 first." },
  ])("$text", ({ text, ok, message }) => {
    if (ok) {
      const detected = detectImportFormat(text);
      expect(detected.format).toBe("openapi");
      expect(runImport(detected).kind).toBe("collection");
    } else {
      expect(() => runImport(detectImportFormat(text))).toThrow(message);
    }
  });

  it("refuses what is not an OpenAPI document", () => {
    expect(() => importOpenApi({ info: {} })).toThrow(new ImportError("Not an OpenAPI document."));
    expect(() => importOpenApi([1])).toThrow("Not an OpenAPI document.");
  });
});

describe("the collection", () => {
  it("takes its base URL from the first server and warns when there are no operations", () => {
    const result = importOpenApi(
      doc({
        info: { title: "  Pets  ", description: "All about pets." },
        servers: [{ url: "https://{host}:{port}/v1//", variables: { port: { default: 8080 }, host: { default: "api.test" } } }, { url: "https://second.test" }],
      }),
    );
    const { collection } = parts(result);
    expect(result.name).toBe("Pets");
    expect(collection).toMatchObject({ name: "Pets", description: "All about pets.", auth: { type: "none" } });
    expect(variables(collection)).toEqual([["baseUrl", "https://api.test:8080/v1", false]]);
    expect(result.warnings).toEqual(["The document has no operations."]);
  });

  it.each([
    {
      what: "bearer",
      scheme: { type: "http", scheme: "Bearer" },
      auth: { type: "bearer", token: "{{bearerToken}}" },
      vars: [["bearerToken", "", true]],
    },
    {
      what: "basic",
      scheme: { type: "http", scheme: "basic" },
      auth: { type: "basic", username: "{{username}}", password: "{{password}}" },
      vars: [["username", "", false], ["password", "", true]],
    },
    {
      what: "digest",
      scheme: { type: "http", scheme: "digest" },
      auth: { type: "digest", username: "{{username}}", password: "{{password}}", algorithm: "MD5", realm: "", disableRetry: false },
      vars: [["username", "", false], ["password", "", true]],
    },
    {
      what: "an API key in a header",
      scheme: { type: "apiKey", in: "header", name: "X-Key" },
      auth: { type: "apikey", key: "X-Key", value: "{{apiKey}}", in: "header" },
      vars: [["apiKey", "", true]],
    },
    {
      what: "OAuth 2.0 client credentials",
      scheme: { type: "oauth2", flows: { clientCredentials: { tokenUrl: "https://auth.test/token", scopes: { read: "r", write: "w" } } } },
      auth: { type: "oauth2", grantType: "client_credentials", accessTokenUrl: "https://auth.test/token", clientId: "{{clientId}}", clientSecret: "{{clientSecret}}", scope: "read write", headerPrefix: "Bearer" },
      vars: [["clientId", "", false], ["clientSecret", "", true]],
    },
    {
      what: "OAuth 2.0 authorization code before the others",
      scheme: { type: "oauth2", flows: { password: { tokenUrl: "p" }, authorizationCode: { authorizationUrl: "https://auth.test/a", tokenUrl: "https://auth.test/t", scopes: {} } } },
      auth: { type: "oauth2", grantType: "authorization_code", authUrl: "https://auth.test/a", clientSecret: "" },
      vars: [["clientId", "", false]],
    },
  ])("converts $what as the collection's auth", ({ scheme, auth, vars }) => {
    const { collection } = parts(importOpenApi(doc({ components: { securitySchemes: { main: scheme } } })));
    expect(collection.auth).toMatchObject(auth);
    expect(variables(collection)).toEqual([["baseUrl", "", false], ...vars]);
  });

  it.each([
    { scheme: { type: "apiKey", in: "cookie", name: "sid" }, warning: 'API keys sent in cookies aren\'t supported ("main").' },
    { scheme: { type: "mutualTLS" }, warning: 'Security scheme "main" (mutualTLS) isn\'t supported.' },
    { scheme: { type: "http", scheme: "hoba" }, warning: 'Security scheme "main" (http) isn\'t supported.' },
    { scheme: {}, warning: 'Security scheme "main" (unknown) isn\'t supported.' },
  ])("leaves an unsupported default scheme as none: $warning", ({ scheme, warning }) => {
    const result = importOpenApi(doc({ components: { securitySchemes: { main: scheme } } }));
    expect(parts(result).collection.auth).toEqual({ type: "none" });
    expect(result.warnings).toContain(warning);
  });

  it("imports the implicit flow as authorization code with a warning", () => {
    const result = importOpenApi(doc({ components: { securitySchemes: { main: { type: "oauth2", flows: { implicit: { authorizationUrl: "https://a.test" } } } } } }));
    expect(parts(result).collection.auth).toMatchObject({ type: "oauth2", grantType: "authorization_code" });
    expect(result.warnings).toContain("The OAuth 2.0 implicit flow was imported as authorization code.");
  });
});

describe("operations", () => {
  const petstore = doc({
    servers: [{ url: "https://pets.test/v1" }],
    security: [],
    tags: [{ name: "b", description: "Tag b." }, { name: "a" }, { name: "unused" }],
    components: {
      securitySchemes: { key: { type: "apiKey", in: "query", name: "k" }, token: { type: "http", scheme: "bearer" } },
      parameters: { limit: { name: "limit", in: "query", required: true, schema: { type: "integer", example: 10 } } },
      schemas: {
        Pet: { type: "object", required: ["name"], properties: { id: { type: "integer" }, name: { type: "string" }, born: { type: "string", format: "date-time" } } },
      },
    },
    paths: {
      "/pets/{pet-id}": {
        parameters: [{ name: "pet-id", in: "path", required: true, schema: { type: "string", default: "p1" } }],
        get: { tags: ["a"], operationId: "showPet", security: [{ token: [] }] },
        delete: { tags: ["b"], summary: "", security: [{}] },
        trace: {},
      },
      "/pets": {
        get: {
          tags: ["a", "b"],
          summary: "List pets",
          description: "Every pet.",
          security: [{ key: [] }],
          parameters: [
            { $ref: "#/components/parameters/limit" },
            { name: "offset", in: "query", description: "Skip this many.", schema: { type: "integer", enum: [5, 6] } },
            { name: "X-Trace", in: "header", example: "on" },
            { name: "session", in: "cookie" },
          ],
        },
        post: {
          tags: ["c"],
          requestBody: { content: { "application/json": { schema: { $ref: "#/components/schemas/Pet" } } } },
        },
        put: {},
      },
    },
  });

  it("makes a folder per used tag, declared ones first, and a request per operation", () => {
    const result = importOpenApi(petstore);
    const { collection, folders, requests } = parts(result);
    expect(collection.auth).toMatchObject({ type: "apikey", key: "k" });
    expect(folders.map((folder) => [folder.name, folder.description])).toEqual([["b", "Tag b."], ["a", ""], ["c", ""]]);
    const folderOf = (parentId: string | null) => folders.find((folder) => folder.id === parentId)?.name ?? "collection";
    expect(requests.map((request) => [request.method, request.name, folderOf(request.parentId), request.url, request.auth.type])).toEqual([
      ["GET", "showPet", "a", "{{baseUrl}}/pets/:pet_id", "bearer"],
      ["DELETE", "DELETE /pets/{pet-id}", "b", "{{baseUrl}}/pets/:pet_id", "none"],
      ["GET", "List pets", "a", "{{baseUrl}}/pets?limit=10", "inherit"],
      ["PUT", "PUT /pets", "collection", "{{baseUrl}}/pets", "inherit"],
      ["POST", "POST /pets", "c", "{{baseUrl}}/pets", "inherit"],
    ]);
    expect(variables(collection)).toEqual([["baseUrl", "https://pets.test/v1", false], ["apiKey", "", true], ["bearerToken", "", true]]);
    expect(result.warnings).toEqual(["TRACE operations were skipped.", "Cookie parameters were left out (add them as a Cookie header)."]);
  });

  it("turns parameters into rows", () => {
    const { requests } = parts(importOpenApi(petstore));
    const list = requests.find((request) => request.name === "List pets")!;
    expect(list.description).toBe("Every pet.");
    expect(pairs(list.params)).toEqual([["limit", "10", true], ["offset", "5", false]]);
    expect(list.params[1]!.description).toBe("Skip this many.");
    expect(pairs(list.headers)).toEqual([["X-Trace", "on", false]]);
    const show = requests.find((request) => request.name === "showPet")!;
    expect(pairs(show.pathVariables)).toEqual([["pet_id", "p1", true]]);
  });

  it("generates a JSON body from the schema and adds its content type", () => {
    const post = parts(importOpenApi(petstore)).requests.find((request) => request.method === "POST")!;
    expect(post.body).toMatchObject({ mode: "raw", rawLanguage: "json", raw: '{\n  "id": 0,\n  "name": "string",\n  "born": "2024-01-01T00:00:00Z"\n}' });
    expect(pairs(post.headers)).toEqual([["Content-Type", "application/json", true]]);
  });

  it("lets an operation parameter replace a common one of the same place and name", () => {
    const { requests } = parts(
      importOpenApi(
        doc({
          paths: {
            "/a": {
              parameters: [{ name: "q", in: "query", required: true, example: "common" }, { name: "q", in: "header", example: "header" }],
              get: { parameters: [{ name: "q", in: "query", required: true, example: "own" }] },
            },
          },
        }),
      ),
    );
    expect(pairs(requests[0]!.params)).toEqual([["q", "own", true]]);
    expect(pairs(requests[0]!.headers)).toEqual([["q", "header", false]]);
  });

  it.each([
    {
      what: "a JSON media type's declared example, as written when it is text",
      content: { "application/vnd.api+json; charset=utf-8": { example: '{"x":1}' } },
      body: { mode: "raw", raw: '{"x":1}', rawLanguage: "json" },
      headers: [["Content-Type", "application/vnd.api+json; charset=utf-8", true]],
    },
    {
      what: "an empty object when nothing can be generated",
      content: { "application/json": {} },
      body: { mode: "raw", raw: "{}" },
      headers: [["Content-Type", "application/json", true]],
    },
    {
      what: "url-encoded rows from the properties",
      content: { "application/x-www-form-urlencoded": { schema: { required: ["a"], properties: { a: { type: "string" }, b: { type: "integer" } } } } },
      body: { mode: "urlencoded" },
      rows: [["a", "string", true], ["b", "0", false]],
      headers: [],
    },
    {
      what: "form rows with files",
      content: { "multipart/form-data": { schema: { properties: { note: { type: "string" }, file: { type: "string", format: "binary" }, pic: { contentMediaType: "image/png" } } } } },
      body: { mode: "formdata" },
      form: [["note", "string", "text"], ["file", "", "file"], ["pic", "", "file"]],
      headers: [],
    },
    {
      what: "a binary body for octet streams",
      content: { "application/octet-stream": {} },
      body: { mode: "binary", binary: { filePath: null } },
      headers: [["Content-Type", "application/octet-stream", true]],
    },
    {
      what: "a raw body of another type",
      content: { "application/xml": { examples: { first: { value: "<a/>" } } } },
      body: { mode: "raw", raw: "<a/>", rawLanguage: "xml" },
      headers: [["Content-Type", "application/xml", true]],
    },
  ])("request bodies: $what", ({ content, body, rows, form, headers }) => {
    const request = parts(importOpenApi(doc({ paths: { "/x": { post: { requestBody: { content } } } } }))).requests[0]!;
    expect(request.body).toMatchObject(body);
    if (rows) expect(pairs(request.body.urlencoded)).toEqual(rows);
    if (form) expect(request.body.formdata.map((row) => [row.key, row.value, row.kind])).toEqual(form);
    expect(pairs(request.headers)).toEqual(headers);
  });
});

describe("references and examples", () => {
  const warnings: string[] = [];
  const resolverOf = (document: unknown) => new RefResolver(document, (text) => warnings.push(text));

  it("follows JSON Pointers, and leaves cycles, missing and external references empty", () => {
    warnings.length = 0;
    const document = { components: { schemas: { "a/b": { type: "string" }, "c~d": { $ref: "#/components/schemas/a~1b" }, self: { $ref: "#/components/schemas/self" } } }, list: [{ x: 1 }] };
    const resolver = resolverOf(document);
    expect(resolver.deref({ $ref: "#/components/schemas/c~0d" })).toEqual({ type: "string" });
    expect(resolver.deref({ $ref: "#/list/0" })).toEqual({ x: 1 });
    expect(resolver.deref({ $ref: "#/components/schemas/self" })).toEqual({});
    expect(warnings).toEqual([]);
    expect(resolver.deref({ $ref: "#/nope" })).toEqual({});
    expect(resolver.deref({ $ref: "other.yaml#/x" })).toEqual({});
    expect(warnings).toEqual(["Unresolved $ref #/nope was left empty.", "External $refs (other files or URLs) were left empty."]);
  });

  it.each([
    { schema: { allOf: [{ properties: { a: { type: "integer" } } }, { properties: { b: { type: "boolean" } } }] }, example: { a: 0, b: false } },
    { schema: { oneOf: [{ type: "string", format: "uuid" }, { type: "integer" }] }, example: "00000000-0000-0000-0000-000000000000" },
    { schema: { type: ["null", "number"] }, example: 0 },
    { schema: { items: { type: "string", format: "email" } }, example: ["user@example.com"] },
    { schema: { type: "string", enum: ["x", "y"] }, example: "x" },
    { schema: { type: "string", default: "d", example: null }, example: null },
    { schema: JSON.parse('{"properties":{"__proto__":{"type":"integer"}}}'), example: JSON.parse('{"__proto__":0}') },
  ])("generates $example", ({ schema, example }) => {
    expect(exampleFromSchema(resolverOf({}), schema, () => undefined)).toEqual(example);
  });

  it("stops at depth five and on a cycle", () => {
    const nested = (levels: number): object => (levels === 0 ? { type: "integer" } : { properties: { next: nested(levels - 1) } });
    expect(JSON.stringify(exampleFromSchema(resolverOf({}), nested(7), () => undefined))).toBe('{"next":{"next":{"next":{"next":{"next":{}}}}}}');
    const node = { properties: { child: { $ref: "#/node" } } };
    expect(exampleFromSchema(resolverOf({ node }), node, () => undefined)).toEqual({ child: null });
  });

  it("bounds hostile schemas: wide fan-out and deep combinations stop after a bounded number of schemas, with a warning", () => {
    // Five levels of forty properties each would be 40^5 values.
    const document: Record<string, unknown> = { s0: { type: "integer" } };
    for (let level = 1; level <= 5; level++) {
      document[`s${level}`] = { properties: Object.fromEntries(Array.from({ length: 40 }, (_, i) => [`p${i}`, { $ref: `#/s${level - 1}` }])) };
    }
    const wide = document.s5;
    let deepAllOf: object = { type: "integer" };
    for (let i = 0; i < 50_000; i++) deepAllOf = { allOf: [deepAllOf] };
    for (const schema of [wide, deepAllOf]) {
      const heard: string[] = [];
      // Generation resolves each schema it visits once: the count of resolutions is the work done.
      const resolver = resolverOf(document);
      let visited = 0;
      const resolve = resolver.obj.bind(resolver);
      resolver.obj = (value) => {
        visited += 1;
        return resolve(value);
      };
      exampleFromSchema(resolver, schema, (text) => heard.push(text));
      expect(visited).toBeLessThanOrEqual(10_001);
      expect(heard).toEqual([EXAMPLE_CUT_SHORT_WARNING]);
    }
  });

  it("survives a long chain of references", () => {
    const schemas: Record<string, unknown> = { s0: { type: "boolean" } };
    for (let i = 1; i <= 100_000; i++) schemas[`s${i}`] = { $ref: `#/s${i - 1}` };
    expect(resolverOf(schemas).deref({ $ref: "#/s100000" })).toEqual({ type: "boolean" });
  });
});

describe("documents shaped like the published examples", () => {
  const yamlDocuments = [
    {
      what: "callbacks (their operations belong to the API's clients and are not imported)",
      operations: 1,
      text: `openapi: 3.0.0
info: { title: Callback Example, version: 1.0.0 }
paths:
  /streams:
    post:
      parameters:
        - name: callbackUrl
          in: query
          required: true
          schema: { type: string, format: uri }
      callbacks:
        onData:
          '{$request.query.callbackUrl}/data':
            post:
              requestBody: { content: { application/json: { schema: { type: object } } } }
              responses: { '202': { description: ok } }
      responses:
        '201': { description: created }
`,
    },
    {
      what: "links between responses",
      operations: 4,
      text: `openapi: 3.0.0
info: { title: Link Example, version: 1.0.0 }
paths:
  /2.0/users/{username}:
    get:
      operationId: getUserByName
      parameters: [{ name: username, in: path, required: true, schema: { type: string } }]
      responses:
        '200':
          description: The User
          links:
            userRepositories: { operationId: getRepositoriesByOwner, parameters: { username: $response.body#/username } }
  /2.0/repositories/{username}:
    get:
      operationId: getRepositoriesByOwner
      parameters: [{ name: username, in: path, required: true, schema: { type: string } }]
      responses: { '200': { description: repositories } }
  /2.0/repositories/{username}/{slug}/pullrequests:
    get:
      operationId: getPullRequestsByRepository
      parameters:
        - { name: username, in: path, required: true, schema: { type: string } }
        - { name: slug, in: path, required: true, schema: { type: string } }
        - { name: state, in: query, schema: { type: string, enum: [open, merged, declined] } }
      responses: { '200': { description: pull requests } }
  /2.0/repositories/{username}/{slug}/pullrequests/{pid}/merge:
    post:
      operationId: mergePullRequest
      parameters:
        - { name: username, in: path, required: true, schema: { type: string } }
        - { name: slug, in: path, required: true, schema: { type: string } }
        - { name: pid, in: path, required: true, schema: { type: string } }
      responses: { '204': { description: merged } }
`,
    },
    {
      what: "webhooks only",
      operations: 0,
      text: `openapi: 3.1.0
info: { title: Webhook Example, version: 1.0.0 }
webhooks:
  newPet:
    post:
      requestBody: { content: { application/json: { schema: { $ref: '#/components/schemas/Pet' } } } }
      responses: { '200': { description: ok } }
components:
  schemas:
    Pet:
      required: [id, name]
      properties: { id: { type: integer, format: int64 }, name: { type: string } }
`,
    },
    {
      what: "scopes on a scheme that is not OAuth",
      operations: 1,
      text: `openapi: 3.1.0
info: { title: Non-oAuth Scopes example, version: 1.0.0 }
paths:
  /users:
    get:
      security:
        - bearerAuth: ['read:users', 'public']
      responses: { '200': { description: ok } }
components:
  securitySchemes:
    bearerAuth: { type: http, scheme: bearer, bearerFormat: jwt, description: 'note: non-oauth scopes are not defined at the securityScheme level' }
`,
    },
    {
      what: "a game board with several schemes and shared path parameters",
      operations: 3,
      text: `openapi: 3.1.0
info: { title: Tic Tac Toe, version: 1.0.0 }
tags: [{ name: Gameplay }]
paths:
  /board:
    get: { summary: Get the whole board, tags: [Gameplay], security: [{ defaultApiKey: [] }, { app2AppOauth: ['board:read'] }], responses: { '200': { description: ok } } }
  /board/{row}/{column}:
    parameters:
      - $ref: '#/components/parameters/rowParam'
      - $ref: '#/components/parameters/columnParam'
    get: { summary: Get a single board square, tags: [Gameplay], security: [{ bearerHttpAuthentication: [] }], responses: { '200': { description: ok } } }
    put:
      summary: Set a single board square
      tags: [Gameplay]
      security: [{ user2AppOauth: ['board:write'] }]
      requestBody: { required: true, content: { application/json: { schema: { $ref: '#/components/schemas/mark' } } } }
      responses: { '200': { description: ok } }
components:
  parameters:
    rowParam: { description: Board row (vertical coordinate), name: row, in: path, required: true, schema: { $ref: '#/components/schemas/coordinate' } }
    columnParam: { description: Board column (horizontal coordinate), name: column, in: path, required: true, schema: { $ref: '#/components/schemas/coordinate' } }
  schemas:
    coordinate: { type: integer, minimum: 1, maximum: 3, example: 1 }
    mark: { type: string, enum: ['.', X, O], description: Possible values for a board square. }
  securitySchemes:
    defaultApiKey: { type: apiKey, name: api-key, in: header }
    basicHttpAuthentication: { type: http, scheme: Basic }
    bearerHttpAuthentication: { type: http, scheme: Bearer, bearerFormat: JWT }
    app2AppOauth: { type: oauth2, flows: { clientCredentials: { tokenUrl: 'https://learn.openapis.org/oauth/2.0/token', scopes: { 'board:read': Read the board } } } }
    user2AppOauth: { type: oauth2, flows: { authorizationCode: { authorizationUrl: 'https://learn.openapis.org/oauth/2.0/auth', tokenUrl: 'https://learn.openapis.org/oauth/2.0/token', scopes: { 'board:read': Read the board, 'board:write': Write to the board } } } }
`,
    },
  ];

  it.each(yamlDocuments)("$what", ({ text, operations }) => {
    const result = runImport(detectImportFormat(text));
    expect(result.items.filter((item) => item.type === "request")).toHaveLength(operations);
    expect(result.warnings).toEqual(operations === 0 ? ["The document has no operations."] : []);
  });

  it("imports the game board's squares with their path variables and their own schemes", () => {
    const { collection, requests } = parts(runImport(detectImportFormat(yamlDocuments[4]!.text)));
    expect(collection.auth).toMatchObject({ type: "apikey", key: "api-key" });
    const square = requests.find((request) => request.method === "PUT")!;
    expect(square.url).toBe("{{baseUrl}}/board/:row/:column");
    expect(pairs(square.pathVariables)).toEqual([["row", "1", true], ["column", "1", true]]);
    expect(square.auth).toMatchObject({ type: "oauth2", grantType: "authorization_code", scope: "board:read board:write" });
    expect(square.body).toMatchObject({ mode: "raw", raw: "." });
    expect(requests.map((request) => request.auth.type)).toEqual(["inherit", "bearer", "oauth2"]);
  });
});
