// @vitest-environment node
import {
  buildRequestSpec,
  createScriptRunner,
  RequestPayload,
  type ScriptRunner,
  type VariableRow,
} from "@velorn/shared";
import { loadNodeChaiSource, loadNodeScriptEngine } from "@velorn/shared/scripting/testing/node-engine";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { LoopbackServer, loopbackSend, type Reply, type SeenRequest } from "../test/loopback-http";
import { runSendPipeline, type ScriptChain, type SendPipelineInput } from "./send-pipeline";

const runner: ScriptRunner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource);
const server = new LoopbackServer();
beforeAll(() => server.start());
afterAll(() => server.close());
beforeEach(() => {
  server.seen.length = 0;
  server.route = () => ({ status: 200, headers: { "content-type": "application/json" }, body: '{"id":7}' });
});

const row = (key: string, value: string, fields: Partial<VariableRow> = {}): VariableRow => ({
  id: `v-${key}-${value}`,
  key,
  value,
  description: "",
  enabled: true,
  secret: false,
  ...fields,
});

const ITEM = "0192f1a0-0000-7000-8000-0000000000aa";

function chain(pre: string[] = [], post: string[] = []): ScriptChain {
  const names = ["Shop", "Orders", "Create order"];
  const steps = (codes: string[]) => codes.map((code, index) => ({ itemId: `item-${index}`, name: names[index] ?? `step ${index}`, code }));
  return { pre: steps(pre), post: steps(post) };
}

function input(fields: Partial<SendPipelineInput> & { payload?: Record<string, unknown> } = {}): SendPipelineInput {
  const { payload, ...rest } = fields;
  return {
    request: RequestPayload.parse({ name: "Create order", url: "{{base}}/orders", ...payload }),
    itemId: ITEM,
    scripts: chain(),
    variables: { environment: [row("base", server.origin)], collection: [], globals: [] },
    runner,
    buildSpec: (request, lookup) => buildRequestSpec(request, { requestId: "wire-1", appVersion: "1.2.3", variables: lookup }),
    send: loopbackSend,
    sandboxSend: async () => ({ ok: false, error: "not in this test" }),
    ...rest,
  };
}

describe("runSendPipeline", () => {
  it("stops at a failing pre-request script, keeping what ran before it, and sends nothing", async () => {
    const result = await runSendPipeline(
      input({
        scripts: chain([
          'vn.environment.set("seen", "1"); console.log("first", 1)',
          'vn.test("runs", () => {}); throw new Error("no token")',
          'vn.environment.set("never", "x")',
        ]),
      }),
    );
    expect(result.outcome).toEqual({ kind: "pre-error", message: "no token", script: { phase: "pre", itemId: "item-1", name: "Orders" } });
    expect(result.variableOps.environment).toEqual([{ op: "set", key: "seen", value: "1" }]);
    expect(result.console.map((line) => [line.args, line.script.name])).toEqual([[["first", "1"], "Shop"]]);
    expect(result.tests).toEqual([{ name: "runs", passed: true, script: { phase: "pre", itemId: "item-1", name: "Orders" } }]);
    expect(server.seen).toHaveLength(0);
  });

  it.each([
    { case: "an unresolved host", url: "{{missing}}/orders", message: "Invalid URL: {{missing}}/orders (unresolved: {{missing}})" },
    { case: "a URL a script emptied", url: "{{base}}/orders", pre: 'vn.request.url = "  "', message: "URL is empty" },
  ])("reports a build error for $case and sends nothing", async ({ url, pre, message }) => {
    const result = await runSendPipeline(input({ payload: { url }, scripts: chain(pre ? [pre] : []) }));
    expect(result.outcome).toEqual({ kind: "build-error", message });
    expect(server.seen).toHaveLength(0);
  });

  it("sends the request the pre-request scripts changed and runs every post-response script on the answer", async () => {
    const result = await runSendPipeline(
      input({
        payload: {
          headers: [
            { id: "h1", key: "X-Trace", value: "a", description: "kept" },
            { id: "h2", key: "X-Old", value: "b", description: "dropped" },
          ],
        },
        scripts: chain(
          [
            'vn.variables.set("path", "orders/42")',
            'vn.request.url = "{{base}}/{{path}}?expand=items"; vn.request.method = "put"; vn.request.headers.add({ key: "X-New", value: "{{path}}" }); vn.request.headers.remove("X-Old")',
          ],
          [
            'vn.test("status", () => vn.expect(vn.response.code).to.equal(200)); vn.test("sent", () => vn.expect(vn.request.method).to.equal("PUT"))',
            'vn.test("body", () => vn.expect(vn.response.json().id).to.equal(8))',
            'vn.environment.set("lastId", String(vn.response.json().id))',
          ],
        ),
      }),
    );
    expect(server.seen).toHaveLength(1);
    const seen = server.seen[0] as SeenRequest;
    expect([seen.method, seen.url, seen.headers["x-trace"], seen.headers["x-new"], seen.headers["x-old"]]).toEqual([
      "PUT",
      "/orders/42?expand=items",
      "a",
      "orders/42",
      undefined,
    ]);
    expect(result.outcome.kind).toBe("sent");
    expect(result.request.headers.map((header) => [header.key, header.description, header.id === "h1"])).toEqual([
      ["X-Trace", "kept", true],
      ["X-New", "", false],
    ]);
    expect(result.request.params.map((param) => [param.key, param.value])).toEqual([["expand", "items"]]);
    expect(result.tests.map((test) => [test.script.phase, test.name, test.passed])).toEqual([
      ["post", "status", true],
      ["post", "sent", true],
      ["post", "body", false],
    ]);
    expect(result.tests[2]?.error).toBe("AssertionError: expected 7 to equal 8");
    expect(result.variableOps.environment).toEqual([{ op: "set", key: "lastId", value: "7" }]);
    expect(result.postError).toBeUndefined();
  });

  it("keeps the first post-response error and still runs the scripts after it", async () => {
    const result = await runSendPipeline(
      input({ scripts: chain([], ['throw new TypeError("bad body")', 'vn.globals.set("after", "yes"); throw new Error("second")']) }),
    );
    expect(result.outcome.kind).toBe("sent");
    expect(result.postError).toEqual({ message: "TypeError: bad body", script: { phase: "post", itemId: "item-0", name: "Shop" } });
    expect(result.variableOps.globals).toEqual([{ op: "set", key: "after", value: "yes" }]);
  });

  it("skips the post-response scripts when the send failed", async () => {
    const result = await runSendPipeline(
      input({ variables: { environment: [row("base", "http://127.0.0.1:1")], collection: [], globals: [] }, scripts: chain([], ['vn.globals.set("ran", "1")']) }),
    );
    expect(result.outcome).toMatchObject({ kind: "sent", result: { ok: false, error: { kind: "connect" } } });
    expect(result.variableOps.globals).toEqual([]);
  });

  it("passes variable changes from script to script and into the build, scope by scope", async () => {
    const result = await runSendPipeline(
      input({
        payload: { url: "{{base}}/{{token}}/{{local}}/{{gone}}" },
        variables: {
          environment: [row("base", server.origin), row("token", "old"), row("gone", "env"), row("token", "twin")],
          collection: [row("gone", "collection"), row("off", "x", { enabled: false })],
          globals: [row("g", "1")],
        },
        scripts: chain([
          'vn.environment.set("token", "new"); vn.collectionVariables.set("c", "2"); vn.variables.set("local", "l1")',
          [
            'vn.test("sees earlier changes", () => vn.expect([vn.environment.get("token"), vn.variables.get("local"), vn.collectionVariables.get("off")]).to.deep.equal(["new", "l1", undefined]))',
            'vn.environment.unset("gone"); vn.environment.set("tmp", "t"); vn.environment.unset("tmp"); vn.globals.unset("g")',
          ].join(";"),
        ]),
      }),
    );
    expect(result.tests.map((test) => test.passed)).toEqual([true]);
    expect(server.seen[0]?.url).toBe("/new/l1/collection");
    expect(result.variableOps).toEqual({
      environment: [
        { op: "set", key: "token", value: "new" },
        { op: "unset", key: "gone" },
        { op: "set", key: "tmp", value: "t" },
        { op: "unset", key: "tmp" },
      ],
      collection: [{ op: "set", key: "c", value: "2" }],
      globals: [{ op: "unset", key: "g" }],
    });
  });

  it.each([
    { case: "qop auth", challenge: 'Digest realm="shop", nonce="n-1", qop="auth", opaque="op"', retried: true },
    { case: "no qop", challenge: 'Basic realm="x", Digest realm="shop", nonce="n-2"', retried: true },
    { case: "only auth-int", challenge: 'Digest realm="shop", nonce="n-3", qop="auth-int"', retried: false },
    { case: "no nonce", challenge: 'Digest realm="shop"', retried: false },
  ])("answers one Digest challenge ($case)", async ({ challenge, retried }) => {
    server.route = (request): Reply =>
      request.headers.authorization?.startsWith("Digest ")
        ? { status: 401, headers: { "www-authenticate": challenge }, body: "still no" }
        : { status: 401, headers: { "WWW-Authenticate": challenge }, body: "no" };
    const result = await runSendPipeline(input({ payload: { auth: { type: "digest", username: "ann", password: "pw" } } }));
    expect(server.seen).toHaveLength(retried ? 2 : 1);
    if (result.outcome.kind !== "sent") throw new Error("not sent");
    expect(result.outcome.firstAttempt !== undefined).toBe(retried);
    expect(result.outcome.result).toMatchObject({ ok: true, response: { status: 401 } });
    if (retried) {
      const authorization = result.outcome.spec.headers.at(-1);
      expect(authorization?.name).toBe("Authorization");
      expect(authorization?.value).toMatch(/^Digest username="ann", realm="shop", nonce="n-\d", uri="\/orders"/);
      expect(server.seen[1]?.headers.authorization).toBe(authorization?.value);
      expect(result.outcome.firstAttempt?.spec.headers.some((header) => header.name === "Authorization")).toBe(false);
      expect(result.outcome.spec.requestId).toBe(result.outcome.firstAttempt?.spec.requestId);
    }
  });

  it("never calls the runner for blank scripts", async () => {
    const refusing: ScriptRunner = { run: () => Promise.reject(new Error("No scripts to run")) };
    const result = await runSendPipeline(input({ runner: refusing, scripts: chain(["  \n"], ["\t"]) }));
    expect(result.outcome).toMatchObject({ kind: "sent", result: { ok: true, response: { status: 200 } } });
  });
});
