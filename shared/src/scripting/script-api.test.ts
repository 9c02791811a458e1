import { beforeAll, describe, expect, it, vi } from "vitest";
import type { ScriptRunHost, ScriptRunInput, ScriptRunOutput, ScriptRunner } from "./script-records";
import { createScriptRunner } from "./script-runner";
import { loadNodeChaiSource, loadNodeScriptEngine } from "./testing/node-engine";
import { recordingHost, sampleRequest, scriptInput } from "./testing/script-fixtures";

let runner: ScriptRunner;
beforeAll(() => {
  runner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource);
});

const run = (input: ScriptRunInput, host: ScriptRunHost = recordingHost().host): Promise<ScriptRunOutput> =>
  runner.run(input, host);
const logged = (output: ScriptRunOutput): string[] => output.console.map((entry) => entry.args.join(" "));

describe("variables", () => {
  it.each([
    {
      what: "a number set through pm is recorded and read back as text",
      code: "pm.environment.set('a', 1); console.log(typeof vn.environment.get('a'), vn.environment.get('a'));",
      ops: { environment: [{ op: "set", key: "a", value: "1" }] },
      lines: ["string 1"],
    },
    {
      what: "unset records an op even for a missing key",
      code: "vn.globals.unset('missing'); console.log(vn.globals.has('missing'));",
      ops: { globals: [{ op: "unset", key: "missing" }] },
      lines: ["false"],
    },
    {
      what: "vn.variables reads local, then environment, collection and globals",
      code: "console.log(vn.variables.get('shared'), vn.variables.get('only'), vn.variables.get('token'), vn.variables.get('nope'));",
      ops: {},
      lines: ["from-environment collection g undefined"],
    },
    {
      what: "local values set by the script win and go to the local list",
      code: "vn.variables.set('shared', 'mine'); console.log(vn.variables.get('shared'), JSON.stringify(vn.variables.toObject()));",
      ops: { local: [{ op: "set", key: "shared", value: "mine" }] },
      lines: ['mine {"shared":"mine","token":"g","only":"collection","host":"env.test"}'],
    },
    {
      what: "keys that name object internals are ordinary keys",
      code: "vn.collectionVariables.set('__proto__', 'x'); console.log(vn.collectionVariables.get('__proto__'), vn.collectionVariables.has('constructor'));",
      ops: { collection: [{ op: "set", key: "__proto__", value: "x" }] },
      lines: ["x false"],
    },
    {
      what: "replaceIn resolves against the script's current scopes",
      code: "vn.variables.set('path', 'v1'); console.log(vn.variables.replaceIn('https://{{host}}/{{path}}/{{unknown}}'));",
      ops: { local: [{ op: "set", key: "path", value: "v1" }] },
      lines: ["https://env.test/v1/{{unknown}}"],
    },
  ])("$what", async ({ code, ops, lines }) => {
    const output = await run(scriptInput("pre", code));
    expect(output.error).toBeUndefined();
    expect(output.mutations).toEqual({ environment: [], collection: [], globals: [], local: [], ...ops });
    expect(logged(output)).toEqual(lines);
  });

  it("replaceIn generates dynamic values", async () => {
    const output = await run(scriptInput("pre", "console.log(vn.variables.replaceIn('{{$randomInt}}'))"));
    const value = Number(logged(output)[0]);
    expect(Number.isInteger(value) && value >= 0 && value <= 1000).toBe(true);
  });
});

describe("the request", () => {
  it("reads the request's parts", async () => {
    const output = await run(
      scriptInput(
        "pre",
        `const r = vn.request;
         console.log(r.id, r.name, r.method, String(r.url));
         console.log(r.url.getHost(), r.url.getPath(), r.url.getQueryString());
         console.log(r.headers.get('accept'), r.headers.get('x-trace'), r.headers.has('X-TRACE'), r.headers.count(), r.headers.all().length);
         console.log(JSON.stringify(r.headers.toObject()), r.body.mode, r.body.toString(), r.body.urlencoded.get('Q'), r.body.formdata.get('file'));
         console.log(vn.info.eventName, vn.info.requestName, vn.info.requestId === r.id);`,
      ),
    );
    expect(output.error).toBeUndefined();
    expect(logged(output)).toEqual([
      `${sampleRequest().id} List users GET https://api.example.test/users/42?page=2&sort=name#top`,
      "api.example.test /users/42 page=2&sort=name",
      "application/json undefined false 2 2",
      '{"Accept":"application/json"} raw {"a":1} 1 /tmp/a.png',
      "prerequest List users true",
    ]);
    expect(output.mutations.request).toBeUndefined();
  });

  it.each([
    { url: "api.example.test", host: "api.example.test", path: "/", query: "" },
    { url: "http://h:8080/a/b?x=1?y#f?z", host: "h:8080", path: "/a/b", query: "x=1?y" },
    { url: "{{base}}/items", host: "{{base}}", path: "/items", query: "" },
  ])("splits $url into host, path and query", async ({ url, host, path, query }) => {
    const request = { ...sampleRequest(), url };
    const output = await run(
      scriptInput("pre", "const u = vn.request.url; console.log(JSON.stringify([u.getHost(), u.getPath(), u.getQueryString()]));", {
        request,
      }),
    );
    expect(logged(output)).toEqual([JSON.stringify([host, path, query])]);
  });

  it.each(["graphql", "file", "", "RAW"])("refuses the body mode %j and keeps the run's record", async (mode) => {
    const output = await run(
      scriptInput("pre", `vn.environment.set('kept', '1'); vn.test('before', () => {}); console.log('before'); vn.request.body.mode = ${JSON.stringify(mode)};`),
    );
    expect(output.error?.message).toBe('vn.request.body.mode must be one of "none", "raw", "urlencoded", "formdata", "binary"');
    expect(output.mutations).toEqual({ environment: [{ op: "set", key: "kept", value: "1" }], collection: [], globals: [], local: [] });
    expect(output.tests).toEqual([{ name: "before", passed: true }]);
    expect(logged(output)).toEqual(["before"]);
  });

  it("takes a known body mode", async () => {
    const output = await run(scriptInput("pre", "vn.request.body.mode = 'urlencoded';"));
    expect(output.error).toBeUndefined();
    expect(output.mutations.request?.body.mode).toBe("urlencoded");
  });

  it("hands back the whole changed request from a pre-request script", async () => {
    const output = await run(
      scriptInput(
        "pre",
        `vn.request.method = 'post';
         vn.request.url = 'https://other.test/{{id}}';
         vn.request.headers.upsert({ key: 'accept', value: 'text/plain' });
         vn.request.headers.add({ key: 'X-New' });
         vn.request.body.urlencoded.remove('q');
         vn.request.body.update({ b: [1, 2] });`,
      ),
    );
    const original = sampleRequest();
    expect(output.error).toBeUndefined();
    expect(output.mutations.request).toEqual({
      ...original,
      method: "POST",
      url: "https://other.test/{{id}}",
      headers: [{ key: "Accept", value: "text/plain" }, original.headers[1], { key: "X-New", value: "" }],
      body: { ...original.body, mode: "raw", raw: '{"b":[1,2]}', urlencoded: [] },
    });
  });

  it.each([
    { code: "vn.request.headers.add('X-Api-Key: abc')", headers: [["X-Api-Key", "abc"]] },
    { code: "vn.request.headers.add('  X-Forwarded-For :  10.0.0.1:8080 ')", headers: [["X-Forwarded-For", "10.0.0.1:8080"]] },
    { code: "vn.request.headers.add('X-A: 1\\nX-B: 2')", headers: [["X-A", "1"], ["X-B", "2"]] },
    { code: "vn.request.headers.upsert('accept: text/plain')", headers: [], accept: "text/plain" },
    { code: "vn.request.body.urlencoded.add('page: 3')", headers: [], urlencoded: ["page", "3"] },
  ])("takes the text form in $code", async ({ code, headers, accept, urlencoded }) => {
    const output = await run(scriptInput("pre", code));
    expect(output.error).toBeUndefined();
    const sent = output.mutations.request!;
    expect(sent.headers.slice(2).map((header) => [header.key, header.value])).toEqual(headers);
    expect(sent.headers[0]).toEqual({ key: "Accept", value: accept ?? "application/json" });
    if (urlencoded) expect(sent.body.urlencoded.at(-1)).toEqual({ key: urlencoded[0], value: urlencoded[1] });
  });

  it.each([
    ["vn.request.headers.add()", 'TypeError: vn.request.headers.add expects { key, value } or "Key: value" text'],
    ["vn.request.headers.upsert({ value: 'v' })", 'TypeError: vn.request.headers.upsert expects { key, value } or "Key: value" text'],
  ])("refuses %s instead of adding a header named undefined", async (code, message) => {
    const output = await run(scriptInput("pre", code));
    expect(output.error?.message).toBe(message);
    expect(output.mutations.request).toBeUndefined();
  });

  it("keeps the disabled mark of an added header or url-encoded row", async () => {
    const output = await run(
      scriptInput("pre", "vn.request.headers.add({ key: 'X-Off', value: '1', disabled: true }); vn.request.body.urlencoded.add({ key: 'draft', value: 'y', disabled: true });"),
    );
    expect(output.error).toBeUndefined();
    expect(output.mutations.request?.headers.at(-1)).toEqual({ key: "X-Off", value: "1", disabled: true });
    expect(output.mutations.request?.body.urlencoded.at(-1)).toEqual({ key: "draft", value: "y", disabled: true });
  });

  it("marks the request changed even when a change is undone", async () => {
    const output = await run(scriptInput("pre", "vn.request.headers.add({ key: 'X-Temp', value: '1' }); vn.request.headers.remove('x-temp');"));
    expect(output.mutations.request).toEqual(sampleRequest());
  });

  it.each([
    "vn.request.url = 'https://x.test'",
    "vn.request.method = 'PUT'",
    "vn.request.body.update('x')",
    "vn.request.body.raw = 'x'",
  ])("refuses `%s` after the response", async (code) => {
    const output = await run(scriptInput("post", code));
    expect(output.error?.message).toBe("vn.request can only be changed in pre-request scripts");
    expect(output.mutations.request).toBeUndefined();
  });

  it("offers no changing operations on lists after the response", async () => {
    const output = await run(scriptInput("post", "console.log(typeof vn.request.headers.add, typeof vn.request.headers.upsert, typeof vn.request.headers.remove)"));
    expect(logged(output)).toEqual(["undefined undefined undefined"]);
  });
});

describe("the response", () => {
  it("is readable in a post-response script", async () => {
    const output = await run(
      scriptInput(
        "post",
        "const r = vn.response; console.log(r.code, r.status, r.responseTime, r.responseSize, r.headers.get('content-type'), r.json().id, r.text().length, vn.info.eventName);",
      ),
    );
    expect(logged(output)).toEqual(["201 Created 12 21 application/json 7 21 test"]);
  });

  it("cannot be read before the request is sent", async () => {
    const output = await run(scriptInput("pre", "vn.response.code"));
    expect(output.error?.message).toBe("vn.response is only available in post-response scripts");
  });

  it.each([
    { assertion: "vn.response.to.have.status(201)", error: undefined },
    { assertion: "vn.response.to.have.status(200)", error: "AssertionError: expected response to have status code 200 but got 201" },
    { assertion: "vn.response.to.have.status('Created')", error: undefined },
    { assertion: "vn.response.to.have.status('OK')", error: 'AssertionError: expected response to have status reason "OK" but got "Created"' },
    { assertion: "vn.response.to.have.header('content-type')", error: undefined },
    { assertion: "vn.response.to.have.header('ETag')", error: 'AssertionError: expected response to have header "ETag"' },
    { assertion: "vn.response.to.have.header('Set-Cookie', 'a=1')", error: undefined },
    { assertion: "vn.response.to.have.header('Set-Cookie', 'b')", error: 'AssertionError: expected response header "Set-Cookie" to be "b" but got "a=1"' },
    { assertion: "vn.response.to.have.jsonBody()", error: undefined },
    { assertion: "vn.response.to.be.ok", error: undefined },
  ])("$assertion", async ({ assertion, error }) => {
    const output = await run(scriptInput("post", `vn.test('t', () => { ${assertion}; });`));
    expect(output.error).toBeUndefined();
    expect(output.tests).toEqual([error === undefined ? { name: "t", passed: true } : { name: "t", passed: false, error }]);
  });

  it.each([
    { body: "not json", code: 500, assertion: "jsonBody()", error: "AssertionError: expected response body to be valid JSON" },
    { body: "{}", code: 404, assertion: "be.ok", error: "AssertionError: expected response code to be 2XX but got 404" },
  ])("fails $assertion on a $code answer", async ({ body, code, assertion, error }) => {
    const input = scriptInput("post", `vn.test('t', () => { vn.response.to.${assertion.startsWith("be") ? assertion : `have.${assertion}`}; });`);
    input.context.response = { ...input.context.response!, body, code };
    expect((await run(input)).tests).toEqual([{ name: "t", passed: false, error }]);
  });
});

describe("assertions the API does not have", () => {
  it.each([
    { assertion: "vn.response.to.be.json", error: "vn.response.to.be.json is not supported in Velorn" },
    { assertion: "vn.response.to.have.body('x')", error: "vn.response.to.have.body is not supported in Velorn" },
    { assertion: "vn.response.to.not.have.status(500)", error: "vn.response.to.not is not supported in Velorn" },
    { assertion: "vn.response.to.be.success", error: "vn.response.to.be.success is not supported in Velorn" },
    { assertion: "(await vn.sendRequest('https://a.test')).to.have.jsonSchema({})", error: "response.to.have.jsonSchema is not supported in Velorn" },
  ])("$assertion fails its test", async ({ assertion, error }) => {
    const output = await run(scriptInput("post", `vn.test('t', async () => { ${assertion}; });`));
    expect(output.error).toBeUndefined();
    expect(output.tests).toEqual([{ name: "t", passed: false, error }]);
  });

  it.each([
    { phase: "post" as const, code: "vn.response.reason()", error: "vn.response.reason is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.collectionVariables.clear()", error: "vn.collectionVariables.clear is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.test.skip('later', () => {})", error: "vn.test.skip is not supported in Velorn" },
    { phase: "pre" as const, code: "pm.environment.replaceIn('{{host}}')", error: "vn.environment.replaceIn is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.variables.clear()", error: "vn.variables.clear is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.request.url.getPathWithQuery()", error: "vn.request.url.getPathWithQuery is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.request.auth.type", error: "vn.request.auth is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.request.body.file", error: "vn.request.body.file is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.info.iteration", error: "vn.info.iteration is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.require('uuid')", error: "vn.require is not supported in Velorn" },
    { phase: "pre" as const, code: "(await vn.sendRequest('https://a.test')).reason()", error: "response.reason is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.request.headers.find('Accept')", error: "vn.request.headers.find is not supported in Velorn" },
    { phase: "pre" as const, code: "vn.request.body.urlencoded.clear()", error: "vn.request.body.urlencoded.clear is not supported in Velorn" },
    { phase: "post" as const, code: "vn.response.headers.one('content-type')", error: "vn.response.headers.one is not supported in Velorn" },
    { phase: "post" as const, code: "vn.response.headers.add({ key: 'a', value: '1' })", error: "vn.response.headers.add is not supported in Velorn" },
    { phase: "pre" as const, code: "(await vn.sendRequest('https://a.test')).headers.one('x')", error: "response.headers.one is not supported in Velorn" },
  ])("names the missing member in $code", async ({ phase, code, error }) => {
    const output = await run(scriptInput(phase, code));
    expect(output.error?.message).toBe(error);
  });

  it("answers a property check for a missing member with false, in Chai's property assertion too", async () => {
    const output = await run(
      scriptInput(
        "post",
        `vn.test("no body member", () => vn.expect(vn.response).to.not.have.property("body"));
         vn.test("code member", () => vn.expect(vn.response).to.have.property("code", 201));
         vn.test("own and nested", () => { vn.expect(vn.response).to.not.have.own.property("body"); vn.expect(vn.info).to.have.nested.property("eventName", "test"); });
         vn.test("a wrong check still fails", () => vn.expect(vn.response).to.have.property("body"));
         console.log("body" in vn.response, vn.response.hasOwnProperty("body"), Object.prototype.hasOwnProperty.call(vn.request.headers, "find"));
         vn.response.body;`,
      ),
    );
    expect(output.tests).toEqual([
      { name: "no body member", passed: true },
      { name: "code member", passed: true },
      { name: "own and nested", passed: true },
      { name: "a wrong check still fails", passed: false, error: expect.stringMatching(/^AssertionError: expected .* to have property 'body'$/) },
    ]);
    expect(logged(output)).toEqual(["false false false"]);
    // Outside a check, reading the member still names it.
    expect(output.error?.message).toBe("vn.response.body is not supported in Velorn");
  });

  it("still logs, serialises and awaits the objects that name their missing members", async () => {
    const output = await run(
      scriptInput("post", "console.log(vn.info); console.log(JSON.stringify(vn.request.url), 'clear' in vn.globals, String(vn.request.url).length > 0); const r = await vn.sendRequest('https://a.test'); console.log(r.code);"),
    );
    expect(output.error).toBeUndefined();
    expect(logged(output)).toEqual(['{"eventName":"test","requestName":"List users","requestId":"0192f1a0-0000-7000-8000-000000000001"}', "{} false true", "201"]);
  });

  it("leaves what logging, awaiting and serialising read alone", async () => {
    const output = await run(
      scriptInput(
        "post",
        `const to = vn.response.to;
         console.log(typeof to.then, typeof to.be.toJSON, to.have.constructor === Object, typeof to[Symbol.toPrimitive], "ok" in to.be);
         console.log(JSON.stringify(to), await to.be === to.be, to.have.hasOwnProperty("status"));`,
      ),
    );
    expect(output.error).toBeUndefined();
    expect(logged(output)).toEqual(["undefined undefined true undefined true", '{"have":{},"be":{"ok":true}} true true']);
  });
});

describe("tests and expect", () => {
  it("records tests in call order with Chai's messages", async () => {
    const output = await run(
      scriptInput(
        "post",
        `vn.test('passes', () => vn.expect(vn.response.json().tags).to.have.lengthOf(1));
         vn.test('fails', () => vn.expect(1).to.equal(2));
         vn.test('no function');
         vn.test('async failure', async () => { await null; throw new Error('no'); });
         vn.test('type error', () => null.x);
         const { expect } = require('chai');
         vn.test('require gives the same library', () => expect(require('chai')).to.equal(globalThis.chai));`,
      ),
    );
    expect(output.error).toBeUndefined();
    expect(output.tests).toEqual([
      { name: "passes", passed: true },
      { name: "fails", passed: false, error: "AssertionError: expected 1 to equal 2" },
      { name: "no function", passed: true },
      { name: "async failure", passed: false, error: "no" },
      { name: "type error", passed: false, error: expect.stringMatching(/^TypeError: /) },
      { name: "require gives the same library", passed: true },
    ]);
  });

  it.each([
    { what: "jsonBody with a path", code: "vn.response.to.have.jsonBody('data')", error: "vn.response.to.have.jsonBody(path) is not supported in Velorn" },
    { what: "jsonBody with a path and a value", code: "vn.response.to.have.jsonBody('data', [])", error: "vn.response.to.have.jsonBody(path) is not supported in Velorn" },
    { what: "jsonBody of a sub-request with a path", code: "(await vn.sendRequest('https://a.test')).to.have.jsonBody('id')", error: "response.to.have.jsonBody(path) is not supported in Velorn" },
  ])("fails a test that asks $what instead of passing it on any JSON", async ({ code, error }) => {
    const input = scriptInput("post", `vn.test('t', async () => { ${code}; });`);
    input.context.response = { ...input.context.response!, body: '{"data":[]}' };
    expect((await run(input)).tests).toEqual([{ name: "t", passed: false, error }]);
  });

  it("fails a test written with a done callback without running it", async () => {
    const output = await run(
      scriptInput("post", "vn.test('t', function (done) { setTimeout(() => { console.log('ran'); vn.expect(1).to.equal(2); done(); }, 5); });"),
    );
    expect(output.error).toBeUndefined();
    expect(output.tests).toEqual([{ name: "t", passed: false, error: "vn.test callbacks (done) are not supported in Velorn" }]);
    expect(logged(output)).toEqual([]);
  });

  it("loads the assertion library only when it is asked for", async () => {
    const output = await run(scriptInput("post", "console.log(typeof chai); vn.expect; console.log(typeof chai);"));
    expect(logged(output)).toEqual(["undefined", "object"]);
  });
});

describe("sub-requests", () => {
  it("normalises what scripts send and hands back responses", async () => {
    const { host, sent } = recordingHost();
    const output = await run(
      scriptInput(
        "pre",
        `const a = await vn.sendRequest('https://a.test');
         console.log(a.code, a.json().id);
         await vn.sendRequest({ url: { raw: 'https://b.test' }, method: 'post', header: 'A: 1\\n\\nB : two : parts', body: { mode: 'raw' } });
         await vn.sendRequest({ url: 'https://c.test', headers: { X: 1 }, body: { mode: 'urlencoded', urlencoded: [{ key: 'k', value: 2 }] } });
         await vn.sendRequest({ url: 'https://d.test', body: { mode: 'formdata' } });
         await vn.sendRequest({ url: 'https://f.test', header: [{ key: 'On', value: 1 }, { key: 'Off', value: 2, disabled: true }, { key: 'Odd', disabled: 'yes' }], body: { mode: 'urlencoded', urlencoded: [{ key: 'u', value: 'x', disabled: true }] } });
         vn.sendRequest('https://e.test', (error, response) => console.log(error, response.status));`,
      ),
      host,
    );
    expect(output.error).toBeUndefined();
    expect(sent).toEqual([
      { url: "https://a.test", method: "GET", headers: [] },
      { url: "https://b.test", method: "POST", headers: [{ key: "A", value: "1" }, { key: "B", value: "two : parts" }], body: { mode: "raw", raw: "" } },
      { url: "https://c.test", method: "GET", headers: [{ key: "X", value: "1" }], body: { mode: "urlencoded", urlencoded: [{ key: "k", value: "2" }] } },
      { url: "https://d.test", method: "GET", headers: [] },
      {
        url: "https://f.test",
        method: "GET",
        headers: [{ key: "On", value: "1" }, { key: "Off", value: "2", disabled: true }, { key: "Odd", value: "" }],
        body: { mode: "urlencoded", urlencoded: [{ key: "u", value: "x", disabled: true }] },
      },
      { url: "https://e.test", method: "GET", headers: [] },
    ]);
    expect(logged(output)).toEqual(["201 7", "null Created"]);
  });

  it("sends at most ten per run and fails the eleventh", async () => {
    const { host, sent } = recordingHost();
    const output = await run(
      scriptInput(
        "pre",
        `for (let i = 0; i < 10; i++) await vn.sendRequest('https://a.test/' + i);
         try { await vn.sendRequest('https://a.test/10'); } catch (e) { console.log(e.message); }`,
      ),
      host,
    );
    expect(sent).toHaveLength(10);
    expect(logged(output)).toEqual(["vn.sendRequest can be called at most 10 times per script"]);
  });

  it.each([
    { what: "a refused send rejects with the host's text", answer: { ok: false as const, error: "Connection refused" }, lines: ["Connection refused"], error: undefined },
    { what: "a thrown host error becomes a refusal", answer: new Error("bridge gone"), lines: ["bridge gone"], error: undefined },
  ])("$what", async ({ answer, lines }) => {
    const { host } = recordingHost(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    });
    const output = await run(scriptInput("pre", "try { await vn.sendRequest('https://a.test'); } catch (e) { console.log(e.message); }"), host);
    expect(logged(output)).toEqual(lines);
  });

  it("turns a throwing callback into the run's error and still waits for it", async () => {
    const output = await run(scriptInput("pre", "vn.sendRequest('https://a.test', () => { throw new TypeError('late'); }); console.log('sent');"));
    expect(logged(output)).toEqual(["sent"]);
    expect(output.error?.message).toBe("TypeError: late");
  });

  it("refuses a request that is neither a URL nor an object", async () => {
    const output = await run(scriptInput("pre", "await vn.sendRequest(42)"));
    expect(output.error?.message).toBe("TypeError: vn.sendRequest expects a URL or a request object");
  });
});

describe("a script that changes the shared prototypes", () => {
  it.each([
    "Object.prototype.toJSON = function () { return 'spoiled'; };",
    "Array.prototype.toJSON = () => 1; Object.defineProperty(Object.prototype, 'toJSON', { get() { throw new Error('no'); } });",
  ])("keeps its own record whole: %s", async (spoil) => {
    const { host, sent } = recordingHost();
    const output = await run(
      scriptInput(
        "pre",
        `${spoil}
         vn.environment.set("a", "1");
         vn.request.headers.add({ key: "X-Kept", value: "yes" });
         await vn.sendRequest({ url: "https://a.test", header: [{ key: "X-Side", value: "1" }] });
         console.log(vn.variables.replaceIn("{{host}}"));
         vn.test("still recorded", () => {});`,
      ),
      host,
    );
    expect(output.error).toBeUndefined();
    expect(output.mutations.environment).toEqual([{ op: "set", key: "a", value: "1" }]);
    expect(output.mutations.request?.headers.at(-1)).toEqual({ key: "X-Kept", value: "yes" });
    expect(output.tests).toEqual([{ name: "still recorded", passed: true }]);
    expect(logged(output)).toEqual(["env.test"]);
    expect(sent).toEqual([{ url: "https://a.test", method: "GET", headers: [{ key: "X-Side", value: "1" }] }]);
  });
});

describe("console", () => {
  it("keeps the first lines and says it truncated the rest", async () => {
    const output = await run(scriptInput("pre", "for (let i = 0; i < 1500; i++) console.log(i);"));
    expect(output.console).toHaveLength(1001);
    expect(output.console[999]!.args).toEqual(["999"]);
    expect(output.console[1000]).toMatchObject({ level: "warn", args: ["Console output truncated after 1000 entries"] });
  });

  it("turns every argument into text", async () => {
    const output = await run(
      scriptInput(
        "pre",
        `const loop = {}; loop.self = loop;
         console.info('text', undefined, null, 1.5, [1, 'a'], { k: true });
         console.warn(function named() {}, () => {}, Symbol('s'), loop);
         console.debug(new RangeError('bad'));`,
      ),
    );
    expect(output.console.map((entry) => entry.level)).toEqual(["info", "warn", "log"]);
    expect(output.console[0]!.args).toEqual(["text", "undefined", "null", "1.5", '[1,"a"]', '{"k":true}']);
    expect(output.console[1]!.args).toEqual(["[Function: named]", "[Function]", "Symbol(s)", "[object Object]"]);
    expect(output.console[2]!.args[0]).toMatch(/^RangeError: bad\n/);
  });
});

describe("globals", () => {
  it.each([
    {
      code: "console.log(JSON.stringify([btoa(''), btoa('Ma'), btoa('\\u00ff\\u0000'), atob(' TW E= '), atob('/wA=')]))",
      lines: [JSON.stringify(["", "TWE=", "/wA=", "Ma", "\u00ff\u0000"])],
    },
    { code: "atob('abcde')", error: "atob: invalid base64 input" },
    { code: "atob('ab!c')", error: "atob: invalid base64 input" },
    { code: "btoa('\\u0100')", error: "btoa: string contains characters outside of the Latin1 range" },
    { code: "require('lodash')", error: 'require("lodash") is not supported in Velorn (only "chai" is available)' },
    { code: "postman.setEnvironmentVariable('a', 1)", error: "postman.* (legacy) is not supported in Velorn; use vn.*" },
    { code: "vn.cookies.get('a')", error: "vn.cookies is not supported in Velorn" },
    { code: "vn.visualizer", error: "vn.visualizer is not supported in Velorn" },
    { code: "vn.iterationData", error: "vn.iterationData is not supported in Velorn" },
    { code: "vn.execution.setNextRequest(null)", error: "vn.execution.setNextRequest is not supported in Velorn" },
    { code: "setTimeout('code', 1)", error: "TypeError: setTimeout expects a function" },
    { code: "console.log(Object.keys(globalThis).join(), pm === vn, typeof __host)", lines: ["vn true undefined"] },
    { code: "vn = 1; console.log(typeof vn)", lines: ["object"] },
  ])("$code", async ({ code, lines, error }) => {
    const output = await run(scriptInput("pre", code));
    if (error === undefined) {
      expect(output.error).toBeUndefined();
      expect(logged(output)).toEqual(lines);
    } else {
      expect(output.error?.message).toBe(error);
    }
  });

  it("makes version-4 UUIDs", async () => {
    const output = await run(scriptInput("pre", "console.log(crypto.randomUUID(), crypto.randomUUID())"));
    const [a, b] = logged(output)[0]!.split(" ");
    for (const uuid of [a, b]) expect(uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(a).not.toBe(b);
  });

  // A timer is due at the moment it was set plus its delay. On the machine's own clock a busy moment
  // between the two calls could make the later-set short timer due last, so the clock stands still
  // while the script sets them.
  it("runs timers in order of their delays and never runs a cleared one", async () => {
    // Loading the engine waits on real timers of its own; it is loaded before the clock stops.
    await run(scriptInput("pre", ""));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    let output: ScriptRunOutput;
    try {
      const running = run(
        scriptInput(
          "pre",
          `setTimeout((x) => console.log('b', x), 20, 'arg');
           setTimeout(() => console.log('a'));
           const never = setTimeout(() => console.log('never'), 60000);
           clearTimeout(never);
           console.log('sync');`,
        ),
      );
      await vi.advanceTimersByTimeAsync(20);
      output = await running;
    } finally {
      vi.useRealTimers();
    }
    expect(output.error).toBeUndefined();
    expect(logged(output)).toEqual(["sync", "a", "b arg"]);
  });
});
