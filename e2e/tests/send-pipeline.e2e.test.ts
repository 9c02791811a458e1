// A send through the application's own pipeline in the real window: scripts in the built script
// worker, the wire request through the host's engine, the history sealed in the real database, and
// OAuth 2.0 tokens whose callback comes back through the host's deep link.
import { createHash, randomUUID } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { launchAgain, launchApp, type RunningApp } from "../harness/app.ts";
import { BUILT_SCRIPT_RUNNER, bundleForPage, runInPage } from "../harness/page-bundle.ts";
import { LoopbackServer, type Reply, type SeenRequest } from "../../web/src/test/loopback-http.ts";

const web = path.resolve(import.meta.dirname, "../../web");
const workerFile = readdirSync(path.join(web, "dist/assets")).find((name) => /^script\.worker-[\w-]+\.js$/.test(name));

let app: RunningApp;
let pageBundle: string;
const server = new LoopbackServer();
let origin: string;
const userId = randomUUID();

const md5 = (text: string) => createHash("md5").update(text).digest("hex");

/**
 * A Digest check as a server makes it: the answer must name the URI of the request that carries it
 * and hash that request's method and URI with the password, else 400 as for a mismatch.
 */
function checkedDigest(request: SeenRequest): Reply {
  const authorization = request.headers.authorization ?? "";
  if (!authorization.startsWith("Digest ")) {
    return { status: 401, headers: { "www-authenticate": 'Digest realm="dig", nonce="n-dig", qop="auth", algorithm=MD5' }, body: "who are you" };
  }
  const fields = new Map([...authorization.matchAll(/(\w+)=(?:"([^"]*)"|([^,\s]*))/g)].map((match) => [match[1]!, match[2] ?? match[3] ?? ""]));
  const field = (name: string) => fields.get(name) ?? "";
  if (field("uri") !== request.url) return { status: 400, body: `uri mismatch: ${field("uri")} for ${request.url}` };
  const ha1 = md5(`${field("username")}:dig:pw`);
  const ha2 = md5(`${request.method}:${field("uri")}`);
  const expected = md5(`${ha1}:${field("nonce")}:${field("nc")}:${field("cnonce")}:${field("qop")}:${ha2}`);
  return field("response") === expected ? { status: 200, body: `hello ${field("username")}` } : { status: 401, body: "wrong answer" };
}

function answer(request: SeenRequest): Reply {
  const url = new URL(request.url, origin);
  const { body } = request;
  if (url.pathname === "/to-dig") return { status: 302, headers: { location: "/dig-md5" } };
  if (url.pathname === "/dig-md5") return checkedDigest(request);
  if (url.pathname === "/digest") {
    return request.headers.authorization?.startsWith("Digest username=\"ann\"")
      ? { status: 200, headers: { "content-type": "application/json" }, body: '{"id":7,"user":"ann"}' }
      : { status: 401, headers: { "www-authenticate": 'Digest realm="shop", nonce="n-e2e", qop="auth"' }, body: "who are you" };
  }
  if (url.pathname === "/authorize") {
    const state = url.searchParams.get("state") ?? "";
    const challenge = url.searchParams.get("code_challenge") ?? "";
    return { status: 302, headers: { location: `velorn://oauth2/callback?code=${encodeURIComponent(`code:${challenge}`)}&state=${encodeURIComponent(state)}` } };
  }
  if (url.pathname === "/token") {
    const form = new URLSearchParams(body);
    // A PKCE check as a provider makes it: the verifier must hash to the challenge sent earlier.
    const challenge = form.get("code")?.replace(/^code:/, "");
    const verified = createHash("sha256").update(form.get("code_verifier") ?? "").digest("base64url") === challenge;
    return verified
      ? { status: 200, headers: { "content-type": "application/json" }, body: '{"access_token":"oauth-e2e-token","refresh_token":"oauth-e2e-refresh","expires_in":3600}' }
      : { status: 400, headers: { "content-type": "application/json" }, body: '{"error":"invalid_grant","error_description":"PKCE check failed"}' };
  }
  return { status: 200, headers: { "content-type": "application/json" }, body: '{"ok":true}' };
}

beforeAll(async () => {
  server.route = answer;
  origin = (await server.start()).origin;
  if (!workerFile) throw new Error("the build holds no script worker");
  pageBundle = await bundleForPage(path.resolve(import.meta.dirname, "../harness/send-page.ts"), BUILT_SCRIPT_RUNNER);
  app = await launchApp();
  await runInPage(app, pageBundle);
  await app.session.execute("window.e2eScriptWorkerUrl = arguments[0];", [`/assets/${workerFile}`]);
});

afterAll(async () => {
  await app?.close();
  await server.close();
});

beforeEach(() => {
  server.seen.length = 0;
});

const seen = server.seen;

/** Runs page-side `body` (an async function body over `page` and `input`) and answers its value. */
async function inPage<T>(input: unknown, body: string, on: RunningApp = app): Promise<T> {
  const reply = await on.session.executeAsync<{ ok: true; value: T } | { ok: false; error: string }>(
    `const [input, done] = arguments;
     const page = window.e2eSend;
     (async () => { ${body} })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.stack || error) }));`,
    [input],
  );
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}

/** Every byte the app's database files hold, read the way anyone with the disk could. */
function databaseText(): string {
  const config = process.env.XDG_CONFIG_HOME ?? path.join(process.env.HOME ?? "", ".config");
  const files = readdirSync(config, { recursive: true, encoding: "utf8" }).filter((name) => /(^|\/)velorn\.db(-wal|-journal)?$/.test(name));
  expect(files.length).toBeGreaterThan(0);
  return files.map((name) => readIfStillThere(path.join(config, name))).join("\n");
}

/** A rollback journal lives only while a transaction runs, so it may be gone between listing and reading. */
function readIfStillThere(file: string): string {
  try {
    return readFileSync(file).toString("latin1");
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === "ENOENT") return "";
    throw error;
  }
}

describe("the script worker of the build", () => {
  it("runs a post-response test with Chai under the page's content security policy", async () => {
    const output = await app.session.executeAsync<unknown>(
      `const [url, done] = arguments;
       const worker = new Worker(url, { type: "module" });
       worker.onerror = (event) => done({ error: String(event.message || "worker failed to start") });
       worker.onmessage = ({ data }) => { if (data.type === "done" || data.type === "failed") { worker.terminate(); done(data); } };
       worker.postMessage({ type: "run", runId: 1, input: {
         phase: "post",
         code: 'vn.test("created", () => vn.expect(vn.response.code).to.equal(201)); vn.test("body", () => vn.expect(vn.response.json()).to.have.property("id", 7)); vn.test("chai says no", () => require("chai").expect([1, 2]).to.include(3));',
         context: {
           request: { id: "", name: "e2e", method: "POST", url: "https://api.example.test/items", headers: [], body: { mode: "none", raw: "", urlencoded: [], formdata: [] } },
           response: { code: 201, status: "Created", headers: [{ key: "Content-Type", value: "application/json" }], body: '{"id":7}', responseTime: 3, responseSize: 8 },
           variables: { environment: {}, collection: {}, globals: {}, local: {} },
         },
       } });`,
      [`/assets/${workerFile}`],
    );
    expect(output).toEqual({
      type: "done",
      runId: 1,
      output: {
        mutations: { environment: [], collection: [], globals: [], local: [] },
        tests: [
          { name: "created", passed: true },
          { name: "body", passed: true },
          { name: "chai says no", passed: false, error: "AssertionError: expected [ 1, 2 ] to include 3" },
        ],
        console: [],
      },
    });
  });
});

/** Runs `code` in a fresh worker of the build, then a plain script in the same worker: both outputs. */
async function hostileThenPlain(phase: "pre" | "post", code: string): Promise<[WorkerOutput, WorkerOutput]> {
  return app.session.executeAsync<[WorkerOutput, WorkerOutput]>(
    `const [url, phase, code, done] = arguments;
     const worker = new Worker(url, { type: "module" });
     const context = {
       request: { id: "", name: "e2e", method: "GET", url: "https://api.example.test/items", headers: [], body: { mode: "none", raw: "", urlencoded: [], formdata: [] } },
       ...(phase === "post" ? { response: { code: 200, status: "OK", headers: [], body: "{}", responseTime: 1, responseSize: 2 } } : {}),
       variables: { environment: {}, collection: {}, globals: {}, local: {} },
     };
     const outputs = [];
     worker.onerror = (event) => done([{ failed: String(event.message || "worker failed to start") }]);
     worker.onmessage = ({ data }) => {
       if (data.type !== "done" && data.type !== "failed") return;
       outputs.push(data.type === "done" ? data.output : { failed: data.message });
       if (outputs.length === 1) worker.postMessage({ type: "run", runId: 2, input: { phase, code: "console.log('next')", context } });
       else { worker.terminate(); done(outputs); }
     };
     worker.postMessage({ type: "run", runId: 1, input: { phase, code, context } });`,
    [`/assets/${workerFile}`, phase, code],
  );
}

interface WorkerOutput {
  tests?: { name: string; passed: boolean; error?: string }[];
  console?: { args: string[] }[];
  mutations?: { environment: unknown[] };
  error?: { message: string };
  failed?: string;
}

describe("hostile scripts in the script worker of the build", () => {
  const deep = "let deep = {}; for (let i = 0; i < 20000; i++) deep = { a: deep };";
  it.each([
    { what: "deep recursion", code: "function f() { return f() + 1; } f();", error: /^InternalError: stack overflow/ },
    { what: "recursion through getters", code: "const o = {}; Object.defineProperty(o, 'x', { get() { return this.x; } }); o.x;", error: /^InternalError: stack overflow/ },
    { what: "asynchronous recursion", code: "async function f() { return await f(); } await f();", error: /^InternalError: stack overflow/ },
    { what: "deeply nested source", code: "eval('('.repeat(20000) + '1' + ')'.repeat(20000));", error: /^SyntaxError: stack overflow/ },
    { what: "a deeply nested object logged", code: `${deep} console.log(deep);`, error: undefined },
    { what: "a deeply nested object set as the body", code: `${deep} vn.request.body.update(deep);`, error: /^InternalError: stack overflow/ },
    { what: "a deeply nested object serialised", code: `${deep} JSON.stringify(deep);`, error: /^InternalError: stack overflow/ },
    { what: "an unknown body mode", code: "vn.request.body.mode = 'graphql';", error: /^vn\.request\.body\.mode must be one of "none", "raw", "urlencoded", "formdata", "binary"$/ },
    { what: "a detached endless promise loop", code: "(async () => { for (;;) await null; })();", error: /^Script timed out after 5 s$/ },
    { what: "a huge replaceIn", code: "vn.variables.replaceIn('{{$guid}}'.repeat(2e6));", error: /^(Script timed out after 5 s)?$/ },
  ])("$what keeps what came before, and the worker runs the next script", async ({ code, error }) => {
    const [hostile, next] = await hostileThenPlain("pre", `vn.environment.set('kept', '1'); console.log('before');\n${code}`);
    expect(hostile.failed).toBeUndefined();
    expect(hostile.error?.message ?? "").toMatch(error ?? /^$/);
    expect(hostile.console?.[0]?.args).toEqual(["before"]);
    expect(hostile.mutations?.environment).toEqual([{ op: "set", key: "kept", value: "1" }]);
    expect(next).toMatchObject({ console: [{ args: ["next"] }] });
    expect(next.error).toBeUndefined();
  });

  it("fails tests that use assertions the API does not have", async () => {
    const [output] = await hostileThenPlain(
      "post",
      "vn.test('json', () => vn.response.to.be.json); vn.test('body', () => vn.response.to.have.body('{}')); vn.test('ok', () => vn.response.to.be.ok);",
    );
    expect(output.tests).toEqual([
      { name: "json", passed: false, error: "vn.response.to.be.json is not supported in Velorn" },
      { name: "body", passed: false, error: "vn.response.to.have.body is not supported in Velorn" },
      { name: "ok", passed: true },
    ]);
  });
});

describe("sending from the page", () => {
  beforeAll(async () => {
    await inPage({ userId, workspaceId: randomUUID() }, "await page.open(input.userId, input.workspaceId);");
  });

  it("runs the scripts in the worker, answers the Digest challenge through the engine and seals the history entry", async () => {
    const result = await inPage<any>(
      { origin },
      `const collection = page.createItem("collection", null, {
         name: "Shop",
         variables: [{ id: "v1", key: "base", value: input.origin, description: "", enabled: true, secret: false }],
         scripts: { preRequest: 'vn.variables.set("who", "ann"); console.log("as", vn.variables.get("who"))' },
       });
       const environment = page.createItem("environment", null, { name: "Dev", variables: [] });
       page.activateEnvironment(environment);
       const request = page.createItem("request", collection, {
         name: "Who am I",
         url: "{{base}}/digest?user={{who}}",
         auth: { type: "digest", username: "{{who}}", password: "pw" },
         scripts: { postResponse: 'vn.test("answered", () => vn.expect(vn.response.json().user).to.equal("ann")); vn.environment.set("lastUser", vn.response.json().user)' },
       });
       const sent = await page.send(request);
       return { ...sent, environment: page.payloadOf(environment) };`,
    );
    expect(seen.map((request) => [request.url, request.headers.authorization?.split(" ")[0]])).toEqual([
      ["/digest?user=ann", undefined],
      ["/digest?user=ann", "Digest"],
    ]);
    expect(result.state).toMatchObject({
      status: "done",
      result: { ok: true, response: { status: 200 } },
      scripts: { tests: [{ name: "answered", passed: true, script: { phase: "post", name: "Who am I" } }] },
    });
    const requests = result.console.filter((entry: any) => entry.kind === "request");
    expect(requests.map((entry: any) => entry.status)).toEqual([401, 200]);
    expect(result.console[0]).toMatchObject({ kind: "log", text: "as ann", source: "Pre-request · Shop" });
    expect(result.environment.variables.map((row: any) => [row.key, row.value])).toEqual([["lastUser", "ann"]]);
    const [entry] = result.history;
    expect(entry).toMatchObject({ name: "Who am I", method: "GET", status: 200, url: `${origin}/digest?user=ann` });
    expect(entry.request.headers.at(-1)).toEqual({ name: "Authorization", value: seen[1]?.headers.authorization });
  });

  it.each(["GET", "POST"])("answers a Digest challenge met after a redirect for the URL and method sent there (%s)", async (method) => {
    const result = await inPage<any>(
      { origin, method },
      `const collection = page.createItem("collection", null, { name: "Dig" });
       const request = page.createItem("request", collection, {
         name: "Dig",
         method: input.method,
         url: input.origin + "/to-dig",
         auth: { type: "digest", username: "ann", password: "pw" },
       });
       return page.send(request);`,
    );
    // A POST answered with 302 goes on as a GET, and the answer hashes that GET.
    expect(seen.map((request) => [request.method, request.url, request.headers.authorization?.match(/uri="([^"]*)"/)?.[1]])).toEqual([
      [method, "/to-dig", undefined],
      ["GET", "/dig-md5", undefined],
      [method, "/to-dig", "/dig-md5"],
      ["GET", "/dig-md5", "/dig-md5"],
    ]);
    expect(result.state).toMatchObject({ status: "done", result: { ok: true, response: { status: 200, finalUrl: `${origin}/dig-md5` } } });
    const shown = result.console.filter((entry: any) => entry.kind === "request").slice(-2).map((entry: any) => [entry.status, entry.requestHeaders.find((header: any) => header.name === "Authorization")?.value]);
    expect(shown).toEqual([
      [401, undefined],
      [200, "Digest *****"],
    ]);
  });

  it("leaves no clear credential in the database file after Bearer, Basic, API-key and OAuth 2.0 sends", async () => {
    const secrets = ["bearer-e2e-1", "basic-e2e-2", "api-header-e2e-3", "api-query-e2e-4", "oauth-e2e-5"];
    const wire = await inPage<string[]>(
      { origin, userId },
      `const collection = page.createItem("collection", null, { name: "Vault" });
       const oauth2 = { type: "oauth2", grantType: "client_credentials", accessTokenUrl: input.origin + "/token", clientId: "cid", addTokenTo: "header", headerPrefix: "Bearer" };
       const auths = [
         { type: "bearer", token: "bearer-e2e-1" },
         { type: "basic", username: "ann", password: "basic-e2e-2" },
         { type: "apikey", key: "X-Api-Key", value: "api-header-e2e-3", in: "header" },
         { type: "apikey", key: "api_key", value: "api-query-e2e-4", in: "query" },
         oauth2,
       ];
       const ids = auths.map((auth, n) => page.createItem("request", collection, { name: "Vault " + n, url: input.origin + "/vault/" + n, auth }));
       await page.addToken(input.userId, oauth2, "oauth-e2e-5");
       const sent = [];
       for (const id of ids) sent.push(JSON.stringify((await page.send(id)).state.result.ok));
       await page.settle();
       return sent;`,
    );
    expect(wire).toEqual(["true", "true", "true", "true", "true"]);
    const onTheWire = JSON.stringify(seen);
    for (const secret of [...secrets.filter((secret) => secret !== "basic-e2e-2"), Buffer.from("ann:basic-e2e-2").toString("base64")]) {
      expect(onTheWire).toContain(secret);
    }
    const disk = databaseText();
    for (const secret of [...secrets, Buffer.from("ann:basic-e2e-2").toString("base64")]) expect(disk).not.toContain(secret);
    expect(disk).toContain(`${origin}/vault/3?api_key=*****`);
  });

  it("keeps a secret a pre-request script sets, and the one it replaced, out of the console and the database file", async () => {
    const result = await inPage<any>(
      { origin },
      `const collection = page.createItem("collection", null, {
         name: "Signed",
         variables: [{ id: "v1", key: "sig", value: "sig-start-e2e-6", description: "", enabled: true, secret: true }],
         scripts: { preRequest: 'vn.collectionVariables.set("sig", "sig-set-e2e-7")' },
       });
       const request = page.createItem("request", collection, { name: "Signed", url: input.origin + "/signed?sig={{sig}}", auth: { type: "bearer", token: "{{sig}}" } });
       const sent = await page.send(request);
       await page.settle();
       return sent;`,
    );
    expect(seen.map((request) => [request.url, request.headers.authorization])).toEqual([["/signed?sig=sig-set-e2e-7", "Bearer sig-set-e2e-7"]]);
    const disk = databaseText();
    for (const secret of ["sig-start-e2e-6", "sig-set-e2e-7"]) {
      expect(JSON.stringify(result.console)).not.toContain(secret);
      expect(disk).not.toContain(secret);
    }
    expect(disk).toContain(`${origin}/signed?sig=*****`);
  });

  it("gets an OAuth 2.0 token with PKCE: the browser's callback returns through the host's deep link", async () => {
    const started = await inPage<any>(
      { origin, userId },
      `const collection = page.createItem("collection", null, { name: "Login" });
       const auth = { type: "oauth2", grantType: "authorization_code_pkce", authUrl: input.origin + "/authorize", accessTokenUrl: input.origin + "/token", clientId: "e2e-app", scope: "orders", callbackUrl: "velorn://oauth2/callback", tokenName: "E2E", clientAuthentication: "body" };
       const request = page.createItem("request", collection, { name: "Orders", url: input.origin + "/orders", auth });
       const flow = await page.startOAuth2(request, auth, input.userId);
       return { status: flow.status, error: flow.error, url: page.opened.at(-1) };`,
    );
    expect(started).toMatchObject({ status: "waiting", error: null });
    // The system browser's part: it follows the authorization URL and is sent to the app's link.
    const reply = await fetch(started.url, { redirect: "manual" });
    const link = reply.headers.get("location")!;
    expect(link).toMatch(/^velorn:\/\/oauth2\/callback\?code=/);
    expect(await launchAgain([link])).toBe(0);
    const flow = await app.waitForPage<any>("['done', 'error'].includes(window.e2eSend.flow().status) && window.e2eSend.flow()");
    expect(flow).toMatchObject({ status: "done", token: { name: "E2E", accessToken: "oauth-e2e-token", refreshToken: "oauth-e2e-refresh" } });
    const tokenRequest = seen.find((request) => request.url === "/token");
    expect(Object.fromEntries(new URLSearchParams(tokenRequest?.body))).toMatchObject({ grant_type: "authorization_code", client_id: "e2e-app", redirect_uri: "velorn://oauth2/callback" });
    await inPage(null, "await page.settle();");
    const disk = databaseText();
    expect(disk).not.toContain("oauth-e2e-token");
    expect(disk).not.toContain("oauth-e2e-refresh");
  });
});

describe("a proxy setting the engine cannot use", () => {
  let proxied: RunningApp;
  beforeAll(async () => {
    // For https only: the driver reaches the window over plain http and would take an http proxy too.
    proxied = await launchApp({ ownSession: true, env: { HTTPS_PROXY: "socks5://ann:proxy-pw@10.0.0.1:1080" } });
    await runInPage(proxied, pageBundle);
    await inPage({ userId, workspaceId: randomUUID() }, "await page.open(input.userId, input.workspaceId);", proxied);
  });
  afterAll(() => proxied?.close());

  it("is named in the console of the send, which goes direct", async () => {
    // Nothing listens there: the send fails, directly, and still says why it did not use the proxy.
    const result = await inPage<any>(
      {},
      `const collection = page.createItem("collection", null, { name: "Direct" });
       const request = page.createItem("request", collection, { name: "Closed", url: "https://127.0.0.1:9/" });
       return page.send(request);`,
      proxied,
    );
    expect(result.state).toMatchObject({ status: "done", result: { ok: false, error: { kind: "connect" } } });
    expect(result.console.map((entry: any) => [entry.kind, entry.kind === "request" ? entry.url : entry.text])).toEqual([
      ["log", "The proxy setting HTTPS_PROXY is not an http:// or https:// URL and was left out: the request went direct."],
      ["request", "https://127.0.0.1:9/"],
    ]);
    expect(JSON.stringify(result.console)).not.toContain("proxy-pw");
  });
});
