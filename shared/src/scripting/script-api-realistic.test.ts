// Scripts as users write them, each run on the response it expects and on a reversed one: every
// test must pass on the first and fail on the second, or an assertion lets a failure through.
import { beforeAll, describe, expect, it } from "vitest";
import type { ScriptResponse, ScriptRunHost, ScriptRunner } from "./script-records";
import { createScriptRunner } from "./script-runner";
import { loadNodeChaiSource, loadNodeScriptEngine } from "./testing/node-engine";
import { scriptInput } from "./testing/script-fixtures";

let runner: ScriptRunner;
beforeAll(() => {
  runner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource);
});

const JSON_HEADERS = { "Content-Type": "application/json; charset=utf-8", "X-Request-Id": "r-81", "Cache-Control": "no-store" };

function answer(code: number, status: string, body: unknown, headers: Record<string, string> = JSON_HEADERS, responseTime = 120): ScriptResponse {
  const text = typeof body === "string" ? body : JSON.stringify(body);
  return { code, status, headers: Object.entries(headers).map(([key, value]) => ({ key, value })), body: text, responseTime, responseSize: text.length };
}

interface Side {
  response: ScriptResponse;
  /** What sub-requests answer, by URL. */
  sub?: Record<string, ScriptResponse>;
}

const order = { order: { id: "o-1", status: "created", total: 25, items: [{ price: 5, qty: 3 }, { price: 10, qty: 1 }] } };
const user = { id: 7, email: "ann@example.test", roles: ["admin", "viewer"], profile: { name: "Ann" } };

const cases: Array<{ what: string; code: string; expected: Side; reversed: Side }> = [
  {
    what: "status code and response time",
    code: `vn.test("Status code is 200", () => { vn.response.to.have.status(200); });
vn.test("Answered within 2 s", () => { vn.expect(vn.response.responseTime).to.be.below(2000); });`,
    expected: { response: answer(200, "OK", { ok: true }) },
    reversed: { response: answer(500, "Internal Server Error", { ok: true }, JSON_HEADERS, 5000) },
  },
  {
    what: "fields and sums of a JSON body",
    code: `const body = vn.response.json();
vn.test("returns the created order", () => {
  vn.expect(body.order.id).to.be.a("string");
  vn.expect(body.order.status).to.eql("created");
});
vn.test("line items add up to the total", () => {
  const sum = body.order.items.reduce((total, item) => total + item.price * item.qty, 0);
  vn.expect(sum).to.equal(body.order.total);
});`,
    expected: { response: answer(201, "Created", order) },
    reversed: { response: answer(201, "Created", { order: { id: 1, status: "cancelled", total: 30, items: [{ price: 5, qty: 3 }] } }) },
  },
  {
    what: "headers by name, with and without a value",
    code: `vn.test("Content-Type is JSON", () => { vn.expect(vn.response.headers.get("content-type")).to.include("application/json"); });
vn.test("has a request id", () => { vn.response.to.have.header("X-Request-Id"); });
vn.test("is not cached", () => vn.response.to.have.header("Cache-Control", "no-store"));`,
    expected: { response: answer(200, "OK", { ok: true }) },
    reversed: { response: answer(200, "OK", "<p>ok</p>", { "Content-Type": "text/html", "Cache-Control": "max-age=600" }) },
  },
  {
    what: "the shape of a record, written with pm",
    code: `const user = pm.response.json();
pm.test("user has the expected shape", function () {
  pm.expect(user).to.be.an("object").that.has.all.keys("id", "email", "roles", "profile");
  pm.expect(user.roles).to.be.an("array").that.is.not.empty;
  pm.expect(user.email).to.match(/^[^@\\s]+@[^@\\s]+$/);
});
pm.test("every role is a known one", () => {
  pm.expect(user.roles).to.not.be.empty;
  user.roles.forEach((role) => pm.expect(["admin", "editor", "viewer"]).to.include(role));
});`,
    expected: { response: answer(200, "OK", user) },
    reversed: { response: answer(200, "OK", { id: 7, email: "not an address", roles: [], extra: true }) },
  },
  {
    what: "a 2XX answer with a JSON body",
    code: `vn.test("succeeds", () => { vn.response.to.be.ok; });
vn.test("body is JSON", () => { vn.response.to.have.jsonBody(); });`,
    expected: { response: answer(200, "OK", { data: [] }) },
    reversed: { response: answer(502, "Bad Gateway", "<html>Bad gateway</html>", { "Content-Type": "text/html" }) },
  },
  {
    what: "a list compared deeply, and the status text",
    code: `const { data } = pm.response.json();
pm.test("lists the users sorted by name", () => { pm.expect(data.map((entry) => entry.name)).to.deep.equal(["Ann", "Bob"]); });
pm.test("status text is OK", () => pm.response.to.have.status("OK"));`,
    expected: { response: answer(200, "OK", { data: [{ name: "Ann" }, { name: "Bob" }] }) },
    reversed: { response: answer(404, "Not Found", { data: [{ name: "Bob" }, { name: "Ann" }] }) },
  },
  {
    what: "a login chained to a second request",
    code: `const login = await vn.sendRequest({
  url: "https://auth.example.test/login",
  method: "POST",
  header: "Content-Type: application/json",
  body: { mode: "raw", raw: JSON.stringify({ user: "ann" }) },
});
vn.test("login succeeds", () => {
  login.to.have.status(200);
  vn.expect(login.json().token).to.be.a("string").and.not.empty;
});
vn.environment.set("token", String(login.json().token ?? ""));
const profile = await vn.sendRequest({ url: "https://api.example.test/me", header: { Authorization: "Bearer " + login.json().token } });
vn.test("the profile is the user's", () => { vn.expect(profile.json().name).to.equal("ann"); });`,
    expected: {
      response: answer(200, "OK", { ok: true }),
      sub: { "https://auth.example.test/login": answer(200, "OK", { token: "t-9" }), "https://api.example.test/me": answer(200, "OK", { name: "ann" }) },
    },
    reversed: {
      response: answer(200, "OK", { ok: true }),
      sub: { "https://auth.example.test/login": answer(401, "Unauthorized", { error: "denied" }), "https://api.example.test/me": answer(401, "Unauthorized", { error: "no token" }) },
    },
  },
  {
    what: "a request with a callback, tested inside it",
    code: `vn.sendRequest("https://api.example.test/health", (error, res) => {
  vn.test("health endpoint is up", () => {
    vn.expect(error).to.equal(null);
    vn.expect(res.json().status).to.equal("up");
  });
});`,
    expected: { response: answer(200, "OK", {}), sub: { "https://api.example.test/health": answer(200, "OK", { status: "up" }) } },
    reversed: { response: answer(200, "OK", {}), sub: { "https://api.example.test/health": answer(503, "Service Unavailable", { status: "down" }) } },
  },
  {
    what: "an asynchronous test that awaits a timer",
    code: `vn.test("eventually consistent", async () => {
  await new Promise((resolve) => setTimeout(resolve, 5));
  vn.expect(vn.response.json().state).to.equal("done");
});`,
    expected: { response: answer(200, "OK", { state: "done" }) },
    reversed: { response: answer(200, "OK", { state: "pending" }) },
  },
];

function hostFor(side: Side): ScriptRunHost {
  return {
    sendRequest: async (request) => {
      const response = side.sub?.[request.url];
      return response ? { ok: true, response } : { ok: false, error: `no answer for ${request.url}` };
    },
  };
}

describe("realistic scripts", () => {
  it.each(cases)("$what: every test passes on the expected response and fails on the reversed one", async ({ code, expected, reversed }) => {
    const runOn = (side: Side) => runner.run(scriptInput("post", code, { response: side.response }), hostFor(side));
    const good = await runOn(expected);
    expect(good.error).toBeUndefined();
    expect(good.tests.length).toBeGreaterThan(0);
    expect(good.tests.filter((test) => !test.passed)).toEqual([]);
    const bad = await runOn(reversed);
    expect(bad.tests.length).toBe(good.tests.length);
    expect(bad.tests.filter((test) => test.passed)).toEqual([]);
  });
});
