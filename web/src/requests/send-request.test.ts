// @vitest-environment node
import { fileRowKey, oauth2ConfigHash, RequestAuth, type OAuth2Auth, type VariableRow } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { readFileSync } from "node:fs";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore } from "../account/auth-store";
import { oauth2TokenStore } from "../oauth2/token-store";
import { openLocalStore } from "../platform/local-store";
import { getScriptRunner } from "../scripting/script-runner";
import { settingsStore } from "../settings/settings-store";
import { LoopbackServer } from "../test/loopback-http";
import { environmentActions, environmentStore, globalsEnvId } from "../workspace/environment-store";
import { historyActions, historyStore } from "../workspace/history-store";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { consoleStore, type ConsoleEntry } from "../console/console-store";
import { MASK } from "./history-record";
import { buildSpecForItem, effectiveAuth, itemContext } from "./item-context";
import { responseStateOf, setResponseState } from "./response-state";
import { cancelRequest, sendRequest } from "./send-request";
import { settle } from "../sync/testing/engine-fixture";
import { sendWorkspace, USER, type SendWorkspace } from "./testing/send-workspace";
import { getServices } from "../api/services";
import { eventually } from "../test/wait-bound";
import { seededRandom } from "@velorn/shared/import/testing/random-tree";
import { openListedHistoryEntry } from "../side-panels/history-reopen";

vi.mock("../scripting/script-runner", async () => {
  const { createScriptRunner } = await import("@velorn/shared");
  const { loadNodeChaiSource, loadNodeScriptEngine } = await import("@velorn/shared/scripting/testing/node-engine");
  const runner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource);
  return { getScriptRunner: vi.fn(() => runner) };
});

const server = new LoopbackServer();
let page: SendWorkspace;

beforeAll(async () => {
  await readyCrypto();
  await server.start();
});
afterAll(() => server.close());
beforeEach(async () => {
  server.seen.length = 0;
  server.route = () => ({ status: 200, headers: { "content-type": "application/json" }, body: '{"ok":true}' });
  page = await sendWorkspace();
  vi.mocked(getScriptRunner).mockClear();
});
afterEach(() => page.close());

const variable = (key: string, value: string, secret = false): VariableRow => ({
  id: `v-${key}`,
  key,
  value,
  description: "",
  enabled: true,
  secret,
});

/** A collection with a folder holding one request, an active environment, and the ids. */
function workspace(request: Record<string, unknown>, scripts: { collection?: string; folder?: string } = {}) {
  const { engine } = page;
  const collection = engine.createItem("collection", null, {
    name: "Shop",
    variables: [variable("base", server.origin)],
    scripts: { preRequest: scripts.collection ?? "" },
  })!;
  const folder = engine.createItem("folder", collection.id, { name: "Orders", scripts: { preRequest: scripts.folder ?? "" } })!;
  const item = engine.createItem("request", folder.id, { name: "Create order", url: "{{base}}/orders", ...request })!;
  const environment = engine.createItem("environment", null, { name: "Dev", variables: [variable("token", "t-1"), variable("token", "t-twin")] })!;
  environmentActions.setActive(environment.id);
  return { collection, folder, item, environment };
}

const entries = (): ConsoleEntry[] => consoleStore.getState().items;
const storedHistory = async () => (await openLocalStore(USER, getServices().bridge)).history.list(page.workspaceId);
const environmentRows = (id: string) => (page.engine.get(id)?.payload as { variables: VariableRow[] }).variables;

describe("sending a tab", () => {
  it("runs the chain outermost first, applies the variables, and keeps the console, the state and a sealed history entry", async () => {
    const { item, environment } = workspace(
      { scripts: { preRequest: 'console.log("request", vn.environment.get("token"))', postResponse: 'vn.test("ok", () => vn.expect(vn.response.code).to.equal(200)); vn.environment.unset("token")' } },
      { collection: 'vn.environment.set("token", "t-2"); console.info("collection")', folder: 'console.warn("folder", vn.environment.get("token"))' },
    );
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");

    expect(server.seen.map((seen) => [seen.method, seen.url, seen.headers["user-agent"]])).toEqual([["GET", "/orders", "Velorn/1.4.0"]]);
    expect(entries().map((entry) => [entry.kind, entry.kind === "log" ? `${entry.source}: ${entry.text}` : entry.kind === "request" ? entry.status : ""])).toEqual([
      ["log", "Pre-request · Shop: collection"],
      ["log", "Pre-request · Orders: folder t-2"],
      ["log", "Pre-request · Create order: request t-2"],
      ["request", 200],
    ]);
    expect(responseStateOf(item.id)).toMatchObject({
      status: "done",
      result: { ok: true, response: { status: 200 } },
      timeoutMs: 30_000,
      scripts: { tests: [{ name: "ok", passed: true, script: { phase: "post", itemId: item.id, name: "Create order" } }] },
    });
    // Set, then unset: every row of the key goes, and the change waits to be synced.
    expect(environmentRows(environment.id).map((row) => row.key)).toEqual([]);
    await settle(page.engine);
    expect(page.api.sentBatches.flat().filter((op) => op.id === environment.id).length).toBeGreaterThan(1);

    const [entry] = historyStore.getState().entries;
    expect(entry).toMatchObject({ requestItemId: item.id, name: "Create order", method: "GET", url: `${server.origin}/orders`, status: 200, error: null });
    expect(entry?.request.autoHeaderNames).toEqual(["User-Agent", "Accept", "Accept-Encoding"]);
    // The kept body stays in the local store until the entry is opened.
    expect(entry).not.toHaveProperty("responseBodyPreview");
    expect(await historyActions.preview(USER, entry!.id)).toBe(btoa('{"ok":true}'));
    expect(await storedHistory()).toEqual([{ ...entry, responseBodyPreview: btoa('{"ok":true}') }]);
  });

  it.each([
    ["a form-data row", { mode: "formdata", formdata: [{ id: "row-7", key: "doc", kind: "file", filePath: "/home/ann/a.txt" }] }, "row-7"],
    ["the binary body", { mode: "binary", binary: { filePath: "/home/ann/a.txt" } }, null],
  ])("names the file of %s by that row of the tab's own request, so the host sends only files picked for it", async (_case, body, row) => {
    const { item } = workspace({ method: "POST", body });
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    const draftId = tabActions.openDraft(USER, page.workspaceId, { ...(page.engine.get(item.id)!.payload as object), url: `${server.origin}/orders` })!;
    await sendRequest(page.bridge, page.engine, draftId, "1.4.0");

    const rowIds = page.sent.map((spec) => (spec.body.kind === "multipart" ? spec.body.parts.map((part) => part.kind === "file" && part.rowId) : spec.body.kind === "file" ? [spec.body.rowId] : []));
    expect(rowIds).toEqual([
      [fileRowKey({ workspaceId: page.workspaceId, requestId: item.id }, row)],
      [fileRowKey({ workspaceId: page.workspaceId, requestId: draftId }, row)],
    ]);
  });

  it("ignores a second Send while the tab is loading and never loads the sandbox for blank scripts", async () => {
    const { item } = workspace({ scripts: { preRequest: "   ", postResponse: "\n" } });
    const first = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    const second = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    await Promise.all([first, second]);
    expect(server.seen).toHaveLength(1);
    expect(getScriptRunner).not.toHaveBeenCalled();
  });

  it("hands a request without scripts or a token to renew to the host within the Send, before anything awaits", async () => {
    const { item } = workspace({});
    const sending = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(page.sent.map((spec) => spec.url)).toEqual([`${server.origin}/orders`]);
    expect(responseStateOf(item.id)).toMatchObject({ status: "loading" });
    await sending;
    expect(responseStateOf(item.id)).toMatchObject({ status: "done", result: { ok: true } });
  });

  it.each([
    {
      case: "a failing pre-request script",
      request: { scripts: { preRequest: 'vn.environment.set("token", "kept"); throw new Error("stop here")' } },
      result: { ok: false, error: { kind: "other", message: "stop here" } },
      scripts: { tests: [], error: { phase: "pre", message: "stop here", scriptName: "Create order" } },
      console: [["error", "Pre-request · Create order", "stop here"]],
      sent: 0,
    },
    {
      case: "a URL that cannot be built",
      request: { url: "{{nowhere}}/orders" },
      result: { ok: false, error: { kind: "invalid_url", message: "Invalid URL: {{nowhere}}/orders (unresolved: {{nowhere}})" } },
      scripts: { tests: [] },
      console: [],
      sent: 0,
    },
    {
      case: "a failing post-response script",
      request: { scripts: { postResponse: 'vn.environment.set("token", "kept"); null.x' } },
      result: { ok: true, response: { status: 200 } },
      scripts: { tests: [], error: { phase: "post", message: expect.stringContaining("TypeError"), scriptName: "Create order" } },
      console: [["request", undefined, undefined], ["error", "Post-response · Create order", expect.stringContaining("TypeError")]],
      sent: 1,
    },
  ])("shows $case as the tab's result", async ({ request, result, scripts, console, sent }) => {
    const { item, environment } = workspace(request);
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(responseStateOf(item.id)).toMatchObject({ status: "done", result, scripts });
    expect(entries().map((entry) => [entry.kind, "source" in entry ? entry.source : undefined, "text" in entry ? entry.text : undefined])).toEqual(console);
    expect(server.seen).toHaveLength(sent);
    expect((await storedHistory()).length).toBe(sent);
    if (request.scripts) expect(environmentRows(environment.id).find((row) => row.key === "token")?.value).toBe("kept");
  });

  it.each([
    { saveResponses: true, preview: 87_384 },
    { saveResponses: false, preview: null },
  ])("keeps a response preview of the first 65,536 bytes only when responses are saved ($saveResponses)", async ({ saveResponses, preview }) => {
    server.route = () => ({ status: 200, headers: { "content-type": "application/octet-stream" }, body: Buffer.alloc(100_000, 7) });
    const defaults = settingsStore.getState();
    settingsStore.setState({ requests: { ...defaults.requests, saveResponses } });
    try {
      const { item } = workspace({});
      await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    } finally {
      settingsStore.setState(defaults, true);
    }
    const [entry] = await storedHistory();
    expect(entry?.responseBodyPreview?.length ?? null).toBe(preview);
    if (preview !== null) expect(atob(entry!.responseBodyPreview!).slice(0, 65_536)).toBe("\u0007".repeat(65_536));
    expect(entry?.sizeBytes).toBe(100_000);
  });

  it("writes no history while nobody is signed in", async () => {
    const { item } = workspace({});
    authStore.setState({ status: "signedOut", user: null });
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(responseStateOf(item.id)).toMatchObject({ status: "done", result: { ok: true } });
    expect(await storedHistory()).toEqual([]);
  });
});

describe("a variable change the stored scope cannot hold", () => {
  const longBody = "b".repeat(150_000);
  it.each([
    {
      scope: "environment",
      change: 'vn.environment.set("lastBody", vn.response.text())',
      message: "Environment variable “lastBody” was not saved: its value is longer than 100,000 characters.",
    },
    {
      scope: "collection",
      change: 'vn.collectionVariables.set("k".repeat(1025), "v")',
      message: `Collection variable “${"k".repeat(60)}…” was not saved: its key is longer than 1,024 characters.`,
    },
    {
      scope: "globals",
      change: 'vn.globals.set("big", "g".repeat(100001))',
      message: "Global variable “big” was not saved: its value is longer than 100,000 characters.",
    },
  ])("in the $scope is refused alone: the other changes, the console, the tests and the history are kept", async ({ change, message }) => {
    server.route = () => ({ status: 200, headers: { "content-type": "text/plain" }, body: longBody });
    const { item, environment, collection } = workspace({
      scripts: {
        postResponse: `console.log("mine"); ${change}; vn.environment.set("token", "kept"); vn.collectionVariables.set("c", "kept"); vn.globals.set("g", "kept"); vn.test("passes", () => {});`,
      },
    });
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(responseStateOf(item.id)).toMatchObject({
      status: "done",
      result: { ok: true, response: { status: 200 } },
      scripts: { tests: [{ name: "passes", passed: true }], error: { phase: "post", message, scriptName: "Create order" } },
    });
    expect(entries().map((entry) => [entry.kind, "level" in entry ? entry.level : undefined, "text" in entry ? entry.text : undefined])).toEqual([
      ["request", undefined, undefined],
      ["log", "log", "mine"],
      ["log", "error", message],
    ]);
    expect(environmentRows(environment.id).map((row) => [row.key, row.value])).toEqual([["token", "kept"], ["token", "t-twin"]]);
    expect(environmentRows(collection.id).map((row) => [row.key, row.value])).toEqual([["base", server.origin], ["c", "kept"]]);
    expect(environmentStore.getState().globals.variables.map((row) => [row.key, row.value])).toEqual([["g", "kept"]]);
    expect(await storedHistory()).toHaveLength(1);
  });
});

describe("sends that are no longer current", () => {
  const slowScript = 'await new Promise((done) => setTimeout(done, 200)); vn.environment.set("token", "late"); console.log("late line")';
  /** The send has passed its refresh and its first script is running. */
  const scriptRunning = () => eventually(() => expect(getScriptRunner).toHaveBeenCalled());

  it("cancelling during a pre-request script clears the tab at once and keeps nothing of that send", async () => {
    const { item, environment } = workspace({ scripts: { preRequest: slowScript } });
    const cancelledSend = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    const cancelledId = (responseStateOf(item.id) as { requestId: string }).requestId;
    await scriptRunning();
    cancelRequest(page.bridge, item.id);
    expect(responseStateOf(item.id)).toBeUndefined();
    expect(page.cancelled).toEqual([cancelledId]);
    await cancelledSend;
    // Its request still went out, since it had not been sent yet; nothing it produced is kept.
    expect(server.seen).toHaveLength(1);
    expect(responseStateOf(item.id)).toBeUndefined();
    expect(entries()).toEqual([]);
    expect(environmentRows(environment.id).map((row) => row.value)).toEqual(["t-1", "t-twin"]);
    expect(await storedHistory()).toEqual([]);
    expect(historyStore.getState().entries).toEqual([]);
  });

  it("a Send after a cancel starts at once, and only that send leaves its trace", async () => {
    const { item } = workspace({ scripts: { preRequest: slowScript } });
    const cancelledSend = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    await scriptRunning();
    cancelRequest(page.bridge, item.id);
    const nextSend = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(responseStateOf(item.id)).toMatchObject({ status: "loading" });
    await Promise.all([cancelledSend, nextSend]);
    expect(server.seen).toHaveLength(2);
    expect(entries().filter((entry) => entry.kind === "log").map((entry) => (entry as { text: string }).text)).toEqual(["late line"]);
    expect(await storedHistory()).toHaveLength(1);
    expect(responseStateOf(item.id)).toMatchObject({ status: "done", result: { ok: true } });
  });

  it("a send whose tab state was replaced leaves nothing, not even its variable changes", async () => {
    const { item, environment } = workspace({ scripts: { preRequest: slowScript } });
    const superseded = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    await scriptRunning();
    const shown = { status: "done" as const, receivedAt: 1, result: { ok: false as const, error: { kind: "other" as const, message: "from history" } }, scripts: { tests: [] }, fromHistory: true };
    setResponseState(item.id, shown);
    await superseded;
    // The request itself still went out: the send was not stopped, only forgotten.
    expect(server.seen).toHaveLength(1);
    expect(responseStateOf(item.id)).toEqual(shown);
    expect(entries()).toEqual([]);
    expect(environmentRows(environment.id).map((row) => row.value)).toEqual(["t-1", "t-twin"]);
    expect(await storedHistory()).toEqual([]);
  });
  it("closing the tab lets go of its response, and a send still in flight for it keeps nothing", async () => {
    const { item, folder } = workspace({});
    const slow = page.engine.createItem("request", folder.id, { name: "Slow", url: `${server.origin}/slow`, scripts: { preRequest: slowScript } })!;
    for (const id of [item.id, slow.id]) tabActions.open(USER, page.workspaceId, id);
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(responseStateOf(item.id)).toMatchObject({ status: "done", result: { ok: true } });
    const inFlight = sendRequest(page.bridge, page.engine, slow.id, "1.4.0");
    await scriptRunning();
    tabActions.closeMany(USER, page.workspaceId, [item.id, slow.id]);
    expect([responseStateOf(item.id), responseStateOf(slow.id)]).toEqual([undefined, undefined]);
    await inFlight;
    expect(server.seen).toHaveLength(2);
    expect(responseStateOf(slow.id)).toBeUndefined();
    expect((await storedHistory()).map((entry) => entry.requestItemId)).toEqual([item.id]);
  });
});

describe("a send that ends while the tab is used again", () => {
  /** Holds the history writes until released; `reached` resolves when the first write waits. */
  function holdHistoryWrites() {
    const execute = page.db.execute.bind(page.db);
    let release = () => undefined as void;
    const released = new Promise<void>((resolve) => (release = resolve));
    let reached = () => undefined as void;
    const waiting = new Promise<void>((resolve) => (reached = resolve));
    page.db.execute = async (query, values) => {
      if (query.includes("INTO history")) {
        reached();
        await released;
      }
      return execute(query, values);
    };
    return { waiting, release };
  }

  it("shows its answer before its history is written, so a Cancel and Send after it keep both sends whole", async () => {
    let count = 0;
    server.route = () => ({ status: 200, body: `answer ${++count}` });
    const { item, environment } = workspace({ scripts: { postResponse: 'vn.environment.set("token", vn.response.text()); console.log("saw", vn.response.text())' } });
    const held = holdHistoryWrites();
    const first = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    await held.waiting;
    // The answer and the variables are there while the history entry is still being written.
    expect(responseStateOf(item.id)).toMatchObject({ status: "done", result: { ok: true } });
    expect(environmentRows(environment.id)[0]?.value).toBe("answer 1");
    cancelRequest(page.bridge, item.id);
    const second = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(responseStateOf(item.id)).toMatchObject({ status: "loading" });
    held.release();
    await Promise.all([first, second]);

    const shown = responseStateOf(item.id) as { status: string; result: { ok: true; response: { bodyBase64: string } } };
    expect([shown.status, atob(shown.result.response.bodyBase64)]).toEqual(["done", "answer 2"]);
    expect(environmentRows(environment.id)[0]?.value).toBe("answer 2");
    expect(entries().filter((entry) => entry.kind === "log").map((entry) => (entry as { text: string }).text)).toEqual(["saw answer 1", "saw answer 2"]);
    expect((await storedHistory()).map((entry) => atob(entry.responseBodyPreview ?? ""))).toEqual(expect.arrayContaining(["answer 1", "answer 2"]));
    expect(page.cancelled).toEqual([]);
  });

  /**
   * Two tabs under random Sends, Cancels, history reopenings and waits, with server answers and
   * history writes of random lengths. Whatever the order, every send either leaves its whole trace
   * (answer, history, variables, console) or none, and the last send of a tab is the one it shows.
   */
  it.each(Array.from({ length: 24 }, (_, index) => index + 1))("keeps each send whole or leaves none of it (seed %i)", async (seed) => {
    const random = seededRandom(seed);
    const pause = (bound: number) => new Promise((resolve) => setTimeout(resolve, random(bound)));
    let count = 0;
    server.route = async () => {
      const body = `${++count}`;
      await pause(4);
      return { status: 200, body };
    };
    const execute = page.db.execute.bind(page.db);
    page.db.execute = async (query, values) => {
      if (query.includes("INTO history")) await pause(4);
      return execute(query, values);
    };
    const { folder } = workspace({});
    const tabs = ["a", "b"].map((name) => ({
      name,
      id: page.engine.createItem("request", folder.id, {
        name,
        url: "{{base}}/orders",
        scripts: { postResponse: `vn.environment.set("last_${name}", vn.response.text()); console.log("${name}", vn.response.text())` },
      })!.id,
    }));
    const schedule: string[] = [];
    const started = new Map<string, string[]>(tabs.map((tab) => [tab.id, []]));
    const lastAct = new Map<string, string>();
    const sends: Promise<void>[] = [];
    for (let step = 0; step < 14; step += 1) {
      const tab = tabs[random(2)]!;
      const act = ["send", "send", "cancel", "reopen", "wait"][random(5)]!;
      schedule.push(`${tab.name}:${act}`);
      if (act === "send") {
        const before = responseStateOf(tab.id);
        sends.push(sendRequest(page.bridge, page.engine, tab.id, "1.4.0"));
        const after = responseStateOf(tab.id);
        if (after?.status === "loading" && after !== before) {
          started.get(tab.id)!.push(after.requestId);
          lastAct.set(tab.id, `sent ${after.requestId}`);
        }
      } else if (act === "cancel") {
        if (responseStateOf(tab.id)?.status === "loading") lastAct.set(tab.id, "cancelled");
        cancelRequest(page.bridge, tab.id);
      } else if (act === "reopen") {
        setResponseState(tab.id, { status: "done", receivedAt: 1, result: { ok: false, error: { kind: "other", message: "reopened" } }, scripts: { tests: [] }, fromHistory: true });
        lastAct.set(tab.id, "reopened");
      }
      await pause(6);
    }
    await Promise.all(sends);
    await historyActionsSettled();

    const context = `seed ${seed}: ${schedule.join(", ")}`;
    const history = await storedHistory();
    for (const tab of tabs) {
      const recorded = history.filter((entry) => entry.requestItemId === tab.id);
      const bodies = recorded.map((entry) => atob(entry.responseBodyPreview ?? "")).sort();
      const logged = entries()
        .filter((entry) => entry.kind === "log" && entry.text.startsWith(`${tab.name} `))
        .map((entry) => (entry as { text: string }).text.slice(2));
      expect(recorded.every((entry) => started.get(tab.id)!.includes(entry.request.requestId)), context).toBe(true);
      expect([...logged].sort(), context).toEqual(bodies);
      expect(environmentRows(environmentOf()).find((row) => row.key === `last_${tab.name}`)?.value, context).toBe(logged.at(-1));
      const state = responseStateOf(tab.id);
      const last = lastAct.get(tab.id);
      if (last?.startsWith("sent ")) {
        const id = last.slice(5);
        const entry = recorded.find((each) => each.request.requestId === id);
        expect(entry, context).toBeDefined();
        expect(state?.status === "done" && state.result.ok ? atob(state.result.response.bodyBase64) : state, context).toBe(atob(entry!.responseBodyPreview!));
      } else if (last === "reopened") {
        expect(state, context).toMatchObject({ fromHistory: true });
      } else if (last === "cancelled") {
        expect(state, context).toBeUndefined();
      }
    }
  });

  const historyActionsSettled = () => eventually(async () => expect((await storedHistory()).length).toBe(historyStore.getState().entries.length));
  const environmentOf = () => environmentStore.getState().activeEnvId!;
});

describe("credentials never reach the local database in clear", () => {
  const oauth2 = (fields: Partial<OAuth2Auth>): OAuth2Auth =>
    RequestAuth.parse({ type: "oauth2", accessTokenUrl: "https://id.example.test/token", clientId: "cid", ...fields }) as OAuth2Auth;

  it("after sends with Bearer, Basic, API-key and OAuth 2.0 auth and a secret variable", async () => {
    const { item, collection, folder } = workspace({ auth: { type: "bearer", token: "bearer-secret-1" } });
    const requests: Array<Record<string, unknown>> = [
      { auth: { type: "basic", username: "ann", password: "basic-pass-2" } },
      { auth: { type: "apikey", key: "X-Api-Key", value: "api-header-3", in: "header" } },
      { auth: { type: "apikey", key: "api_key", value: "api-query-4", in: "query" } },
      { auth: oauth2({ scope: "a" }) },
      { auth: oauth2({ scope: "b", addTokenTo: "query" }) },
      { url: "{{base}}/orders?sig={{sig}}&page=2", auth: { type: "none" } },
    ];
    const ids = [item.id, ...requests.map((fields) => page.engine.createItem("request", folder.id, { name: "Other", url: "{{base}}/orders", ...fields })!.id)];
    oauth2TokenStore.add(USER, page.workspaceId, { id: "t-a", name: "A", createdAt: 1, configHash: oauth2ConfigHash(oauth2({ scope: "a" })), accessToken: "oauth-token-5", tokenType: "Bearer" });
    oauth2TokenStore.add(USER, page.workspaceId, { id: "t-b", name: "B", createdAt: 2, configHash: oauth2ConfigHash(oauth2({ scope: "b", addTokenTo: "query" })), accessToken: "oauth-query-6", tokenType: "Bearer" });
    page.engine.updatePayload(collection.id, { ...(collection.payload as object), variables: [variable("base", server.origin), variable("sig", "env-secret-7", true)] } as never);
    server.route = (seen) => ({ status: 502, body: `upstream failed for ${seen.url}` });
    for (const id of ids) await sendRequest(page.bridge, page.engine, id, "1.4.0");
    await oauth2TokenStore.flush();

    // Every credential really went out.
    const wire = JSON.stringify(server.seen);
    for (const secret of ["bearer-secret-1", btoa("ann:basic-pass-2"), "api-header-3", "api-query-4", "oauth-token-5", "oauth-query-6", "env-secret-7"]) {
      expect(wire).toContain(secret);
    }
    const file = readFileSync(page.db.raw.name).toString("latin1");
    const rows = JSON.stringify(["history", "kv", "items", "outbox"].map((table) => page.db.raw.prepare(`SELECT * FROM ${table}`).all()));
    for (const secret of ["bearer-secret-1", "basic-pass-2", btoa("ann:basic-pass-2"), "api-header-3", "api-query-4", "oauth-token-5", "oauth-query-6", "env-secret-7"]) {
      expect(file).not.toContain(secret);
      expect(rows).not.toContain(secret);
    }
    const plain = page.db.raw.prepare("SELECT url FROM history ORDER BY created_at, rowid").all() as Array<{ url: string }>;
    expect(plain.map((row) => row.url.replace(server.origin, ""))).toEqual([
      "/orders",
      "/orders",
      "/orders",
      `/orders?api_key=${MASK}`,
      "/orders",
      `/orders?access_token=${MASK}`,
      `/orders?sig=${MASK}&page=2`,
    ]);
    // The sealed copy keeps the request exactly as it was sent.
    const sealed = (await storedHistory()).map((entry) => entry.request.url.replace(server.origin, ""));
    expect(sealed).toContain("/orders?sig=env-secret-7&page=2");
    expect(sealed).toContain("/orders?api_key=api-query-4");
  });

  it("when a secret stands in the path or the fragment, encoded or not, or the URL carries a user and password", async () => {
    const { collection, folder } = workspace({});
    const secrets = [variable("hook", "hook/sécret 8", true), variable("frag", "frag-secret-9", true)];
    page.engine.updatePayload(collection.id, { ...(collection.payload as object), variables: [variable("base", server.origin), ...secrets] } as never);
    const withUser = server.origin.replace("http://", "http://ann:userinfo-pw-10@");
    const urls = [`{{base}}/hooks/{{hook}}/send#{{frag}}`, `${withUser}/orders`, `{{base}}/raw/${encodeURIComponent("hook/sécret 8").toLowerCase()}`];
    const ids = urls.map((url) => page.engine.createItem("request", folder.id, { name: "Hook", url, auth: { type: "none" } })!.id);
    for (const id of ids) await sendRequest(page.bridge, page.engine, id, "1.4.0");

    expect(server.seen.map((seen) => seen.url)).toContain("/hooks/hook/s%C3%A9cret%208/send");
    const plain = page.db.raw.prepare("SELECT url, error FROM history ORDER BY created_at, rowid").all() as Array<{ url: string; error: string | null }>;
    expect(plain.map((row) => row.url.replace(server.origin, "").replace(/^http:\/\/\*{5}@127\.0\.0\.1:\d+/, "<masked user>"))).toEqual([
      `/hooks/${MASK}/send#${MASK}`,
      "<masked user>/orders",
      `/raw/${MASK}`,
    ]);
    const file = readFileSync(page.db.raw.name).toString("latin1");
    for (const secret of ["cret 8", "cret%208", "frag-secret-9", "userinfo-pw-10"]) expect(file).not.toContain(secret);
    const sealed = (await storedHistory()).map((entry) => entry.request.url);
    expect(sealed).toContain(`${withUser}/orders`);
  });
});

describe("a secret variable's values, from where it is kept and from each script that sets it", () => {
  const scopes = [
    { scope: "environment", api: "vn.environment" },
    { scope: "collection", api: "vn.collectionVariables" },
    { scope: "globals", api: "vn.globals" },
  ] as const;
  const moments = ["before the send", "by a pre-request script", "by a post-response script"] as const;
  const cases = scopes.flatMap(({ scope, api }) => moments.map((moment) => ({ scope, api, moment })));

  it.each(cases)("of the $scope, set $moment, show nowhere: console, history list, database file, reopened tab", async ({ scope, api, moment }) => {
    const start = `${scope}-start-1`;
    const given = `${scope}-given-2`;
    const set = `${api}.set("sig", "${given}")`;
    const { item, collection, environment } = workspace({
      url: "{{base}}/orders?sig={{sig}}&page=2",
      headers: [{ id: "h1", key: "X-Sig", value: "{{sig}}", description: "", enabled: true }],
      auth: { type: "bearer", token: "{{sig}}" },
      scripts: { preRequest: moment === "by a pre-request script" ? set : "", postResponse: moment === "by a post-response script" ? set : "" },
    });
    const secret = variable("sig", start, true);
    if (scope === "globals") await environmentActions.saveGlobals([secret]);
    const owner = scope === "environment" ? environment : collection;
    const rows = (owner.payload as { variables: VariableRow[] }).variables;
    if (scope !== "globals") page.engine.updatePayload(owner.id, { ...(owner.payload as object), variables: [...rows, secret] } as never);
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");

    const sent = moment === "by a pre-request script" ? given : start;
    expect(server.seen.map((seen) => [seen.url, seen.headers["x-sig"], seen.headers.authorization])).toEqual([[`/orders?sig=${sent}&page=2`, sent, `Bearer ${sent}`]]);
    const values = moment === "before the send" ? [start] : [start, given];
    const console = JSON.stringify(entries());
    const [entry] = historyStore.getState().entries;
    expect(entry?.url).toBe(`${server.origin}/orders?sig=${MASK}&page=2`);
    const file = readFileSync(page.db.raw.name).toString("latin1");
    const tabId = (await openListedHistoryEntry(USER, page.workspaceId, entry!))!;
    const reopened = tabsStore.getState().drafts[tabId] as { url: string; headers: Array<{ key: string; value: string }> };
    for (const value of values) {
      expect(console).not.toContain(value);
      expect(file).not.toContain(value);
      expect(JSON.stringify(reopened)).not.toContain(value);
    }
    // Each secret goes back as its reference, so that saving the tab keeps the secret where it is kept.
    expect(reopened.url).toBe(`${server.origin}/orders?sig={{sig}}&page=2`);
    expect(reopened.headers.map((row) => [row.key, row.value])).toEqual([
      ["X-Sig", "{{sig}}"],
      ["Authorization", "Bearer {{sig}}"],
    ]);
  });
});

describe("the console", () => {
  it("masks secret values where history masks them, and in the headers, bodies and errors it shows", async () => {
    const { collection, folder } = workspace({});
    page.engine.updatePayload(collection.id, {
      ...(collection.payload as object),
      variables: [variable("base", server.origin), variable("sig", "tok secret/1", true), variable("page", "2")],
    } as never);
    const shown = page.engine.createItem("request", folder.id, {
      name: "Secret in query",
      method: "POST",
      url: "{{base}}/orders?user={{sig}}&page={{page}}",
      headers: [{ id: "h1", key: "X-Token", value: "Bearer {{sig}}", description: "", enabled: true }],
      body: { mode: "raw", raw: '{"token":"{{sig}}"}' },
      auth: { type: "apikey", key: "api_key", value: "query-key-2", in: "query" },
      scripts: { preRequest: 'await vn.sendRequest(vn.variables.replaceIn("{{base}}/side?t={{sig}}"))' },
    })!;
    server.route = (seen) => ({ status: 200, body: `echo ${seen.url}` });
    await sendRequest(page.bridge, page.engine, shown.id, "1.4.0");
    const unreachable = page.engine.createItem("request", folder.id, { name: "Down", url: "http://127.0.0.1:1/x?user={{sig}}", auth: { type: "none" } })!;
    await sendRequest(page.bridge, page.engine, unreachable.id, "1.4.0");

    // The secrets really went out.
    expect(server.seen.map((seen) => seen.url)).toContain("/orders?user=tok%20secret/1&page=2&api_key=query-key-2");
    const requests = entries().filter((entry) => entry.kind === "request");
    expect(requests.map((entry) => (entry as { url: string }).url.replace(server.origin, ""))).toEqual([
      `/side?t=${MASK}`,
      `/orders?user=${MASK}&page=2&api_key=${MASK}`,
      `http://127.0.0.1:1/x?user=${MASK}`,
    ]);
    const shownText = JSON.stringify(entries());
    for (const secret of ["tok secret/1", encodeURIComponent("tok secret/1"), "tok+secret", "query-key-2"]) expect(shownText).not.toContain(secret);
    const main = requests[1] as { requestHeaders: Array<{ name: string; value: string }>; requestBody: string };
    expect(main.requestHeaders).toContainEqual({ name: "X-Token", value: `Bearer ${MASK}` });
    expect(main.requestBody).toBe(`{"token":"${MASK}"}`);
  });
});

describe("credentials the auth adds", () => {
  it.each([
    ["a typed Bearer token", { type: "bearer", token: "typed-bearer-1" }, "Authorization", "typed-bearer-1", `Bearer ${MASK}`],
    ["Basic", { type: "basic", username: "ann", password: "basic-pass-2" }, "Authorization", btoa("ann:basic-pass-2"), `Basic ${MASK}`],
    ["an API key in a header", { type: "apikey", key: "X-Api-Key", value: "Key header-key-3", in: "header" }, "X-Api-Key", "header-key-3", MASK],
  ])("are masked in the console and in the tab a history entry reopens as, which says so: %s", async (_case, auth, header, secret, masked) => {
    const { item } = workspace({ auth });
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(JSON.stringify(server.seen)).toContain(secret);

    const [request] = entries().filter((entry) => entry.kind === "request") as Array<{ requestHeaders: Array<{ name: string; value: string }> }>;
    expect(request?.requestHeaders.filter((row) => row.name === header)).toEqual([{ name: header, value: masked }]);
    consoleStore.setState({ items: [] });
    const tabId = (await openListedHistoryEntry(USER, page.workspaceId, historyStore.getState().entries[0]!))!;
    const reopened = tabsStore.getState().drafts[tabId] as { headers: Array<{ key: string; value: string }> };
    expect(reopened.headers.map((row) => [row.key, row.value])).toEqual([[header, masked]]);
    expect(entries().map((entry) => (entry as { text: string }).text)).toEqual([
      `Left out the credentials in the headers of "Create order": they show as ${MASK}; enter them again before sending.`,
    ]);
  });
});

describe("the OAuth 2.0 refresh before a send", () => {
  const tokenAuth = () =>
    RequestAuth.parse({ type: "oauth2", grantType: "client_credentials", accessTokenUrl: `${server.origin}/token`, clientId: "cid", clientSecret: "cs" }) as OAuth2Auth;

  function expiringToken(expiresInMs: number, refreshToken?: string) {
    oauth2TokenStore.add(USER, page.workspaceId, {
      id: "tok-1",
      name: "Shop token",
      createdAt: 1,
      configHash: oauth2ConfigHash(tokenAuth()),
      accessToken: "stale",
      tokenType: "Bearer",
      expiresAt: Date.now() + expiresInMs,
      ...(refreshToken ? { refreshToken } : {}),
    });
  }

  const tokenCalls = () => server.seen.filter((seen) => seen.url === "/token");
  const apiCall = () => server.seen.find((seen) => seen.url === "/orders");

  it.each([
    {
      case: "a renewed token is stored in place and sent",
      answer: { status: 200, headers: { "content-type": "application/json" }, body: '{"access_token":"fresh","expires_in":3600}' },
      sentWith: "Bearer fresh",
      stored: { id: "tok-1", accessToken: "fresh", refreshToken: "r-old", name: "Shop token" },
      logged: [] as string[],
    },
    {
      case: "a refused refresh is logged and the send goes on with the old token",
      answer: { status: 400, headers: { "content-type": "application/json" }, body: '{"error":"invalid_grant","error_description":"Refresh token revoked"}' },
      sentWith: "Bearer stale",
      stored: { id: "tok-1", accessToken: "stale", refreshToken: "r-old" },
      logged: ["Couldn’t refresh the OAuth 2.0 token “Shop token”: Refresh token revoked"],
    },
    {
      case: "a refusal without a description names its code",
      answer: { status: 503, body: "" },
      sentWith: "Bearer stale",
      stored: { accessToken: "stale" },
      logged: ["Couldn’t refresh the OAuth 2.0 token “Shop token”: The token endpoint answered 503."],
    },
  ])("$case", async ({ answer, sentWith, stored, logged }) => {
    server.route = (seen) => (seen.url === "/token" ? answer : { status: 200, body: "ok" });
    const { item } = workspace({ auth: tokenAuth() });
    expiringToken(20_000, "r-old");
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");

    expect(tokenCalls().map((call) => [call.body, call.headers.authorization])).toEqual([["grant_type=refresh_token&refresh_token=r-old", `Basic ${btoa("cid:cs")}`]]);
    expect(apiCall()?.headers.authorization).toBe(sentWith);
    expect(oauth2TokenStore.list(page.workspaceId)).toEqual([expect.objectContaining(stored)]);
    const tokenEntry = entries().find((entry) => entry.kind === "request" && entry.source === "OAuth 2.0");
    expect(tokenEntry && "requestHeaders" in tokenEntry ? tokenEntry.requestHeaders.map((header) => header.name) : null).toEqual(["Accept", "Content-Type"]);
    expect(entries().filter((entry) => entry.kind === "error").map((entry) => [entry.source, (entry as { text: string }).text])).toEqual(
      logged.map((text) => ["OAuth 2.0", text]),
    );
  });

  it.each([
    { case: "a token that is still good", expiresIn: 120_000, refreshToken: "r-old", signedIn: true },
    { case: "a token without a refresh token", expiresIn: 1_000, refreshToken: undefined, signedIn: true },
    { case: "nobody signed in", expiresIn: 1_000, refreshToken: "r-old", signedIn: false },
  ])("leaves $case alone", async ({ expiresIn, refreshToken, signedIn }) => {
    const { item } = workspace({ auth: tokenAuth() });
    expiringToken(expiresIn, refreshToken);
    if (!signedIn) authStore.setState({ status: "signedOut", user: null });
    const sending = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    // With nothing to renew, the request went to the host within the call, before anything awaited.
    expect(page.sent).toHaveLength(1);
    await sending;
    expect(tokenCalls()).toEqual([]);
    expect(apiCall()?.headers.authorization).toBe("Bearer stale");
  });

  it("lets sends that find the same expired token share one refresh, which a server that rotates refresh tokens requires", async () => {
    // Each refresh token is good once; a second use is a replay, and the server revokes the whole grant.
    const valid = new Set(["r-old"]);
    let issued = 0;
    server.route = (seen) => {
      if (seen.url !== "/token") return { status: 200, body: "ok" };
      const used = new URLSearchParams(seen.body).get("refresh_token") ?? "";
      if (!valid.delete(used)) {
        valid.clear();
        return { status: 400, headers: { "content-type": "application/json" }, body: '{"error":"invalid_grant","error_description":"Refresh token reused"}' };
      }
      issued += 1;
      valid.add(`r-${issued}`);
      return { status: 200, headers: { "content-type": "application/json" }, body: `{"access_token":"fresh-${issued}","refresh_token":"r-${issued}","expires_in":3600}` };
    };
    const { item, folder } = workspace({ auth: tokenAuth() });
    const other = page.engine.createItem("request", folder.id, { name: "List orders", url: "{{base}}/orders", auth: tokenAuth() })!;
    expiringToken(0, "r-old");
    await Promise.all([sendRequest(page.bridge, page.engine, item.id, "1.4.0"), sendRequest(page.bridge, page.engine, other.id, "1.4.0")]);

    expect(tokenCalls()).toHaveLength(1);
    expect(server.seen.filter((seen) => seen.url === "/orders").map((seen) => seen.headers.authorization)).toEqual(["Bearer fresh-1", "Bearer fresh-1"]);
    expect(oauth2TokenStore.list(page.workspaceId)).toEqual([expect.objectContaining({ accessToken: "fresh-1", refreshToken: "r-1" })]);
    expect(valid).toEqual(new Set(["r-1"]));
    expect(entries().filter((entry) => entry.kind === "error")).toEqual([]);

    // Once it has ended, a token that expires again is refreshed again, with the refresh token it got.
    oauth2TokenStore.update(USER, page.workspaceId, { ...oauth2TokenStore.list(page.workspaceId)[0]!, expiresAt: Date.now() });
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(tokenCalls().map((call) => new URLSearchParams(call.body).get("refresh_token"))).toEqual(["r-old", "r-1"]);
  });

  it("refreshes for a request that inherits OAuth 2.0 from its collection", async () => {
    server.route = (seen) => (seen.url === "/token" ? { status: 200, body: "access_token=fresh" } : { status: 200, body: "ok" });
    const { item, collection } = workspace({});
    page.engine.updatePayload(collection.id, { ...(collection.payload as object), auth: tokenAuth() } as never);
    expiringToken(0, "r-old");
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(apiCall()?.headers.authorization).toBe("Bearer fresh");
  });
});

describe("requests that scripts send", () => {
  it("go out as written, are logged with their source and answer the script", async () => {
    server.route = (seen) => ({ status: seen.url === "/side" ? 201 : 200, headers: { "content-type": "application/json" }, body: '{"n":1}' });
    const { item } = workspace({
      scripts: {
        preRequest: [
          'const side = await vn.sendRequest({ url: vn.variables.replaceIn("{{base}}") + "/side", method: "post", header: "X-Side: yes", body: { mode: "raw", raw: "{{notResolved}}" } })',
          'vn.test("side answered", () => vn.expect(side.code).to.equal(201))',
        ].join(";"),
      },
    });
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(server.seen.map((seen) => [seen.method, seen.url, seen.headers["x-side"], seen.body])).toEqual([
      ["POST", "/side", "yes", "{{notResolved}}"],
      ["GET", "/orders", undefined, ""],
    ]);
    expect(entries().filter((entry) => entry.kind === "request").map((entry) => [entry.source, (entry as { status: number }).status])).toEqual([
      ["vn.sendRequest", 201],
      [undefined, 200],
    ]);
    expect(responseStateOf(item.id)).toMatchObject({ scripts: { tests: [{ name: "side answered", passed: true }] } });
  });

  it("leave out the headers and url-encoded rows marked disabled", async () => {
    const { item } = workspace({
      scripts: {
        preRequest: `await vn.sendRequest({ url: vn.variables.replaceIn("{{base}}") + "/side", method: "POST",
          header: [{ key: "X-On", value: "1" }, { key: "X-Off", value: "2", disabled: true }],
          body: { mode: "urlencoded", urlencoded: [{ key: "a", value: "1" }, { key: "b", value: "2", disabled: true }] } })`,
      },
    });
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    const side = server.seen.find((seen) => seen.url === "/side")!;
    expect([side.headers["x-on"], side.headers["x-off"], side.body]).toEqual(["1", undefined, "a=1"]);
    const entry = entries().find((each) => each.kind === "request" && each.source === "vn.sendRequest") as { requestHeaders: { name: string }[] };
    expect(entry.requestHeaders.map((header) => header.name)).not.toContain("X-Off");
  });

  it("are logged first among the send's entries, and not at all when the send is cancelled", async () => {
    let release = () => undefined as void;
    const held = new Promise<void>((resolve) => (release = resolve));
    server.route = async (seen) => {
      if (seen.url === "/hold") await held;
      return { status: 200, body: "ok" };
    };
    const preRequest = 'console.log("first"); await vn.sendRequest(vn.variables.replaceIn("{{base}}") + "/side"); console.log("between"); await vn.sendRequest(vn.variables.replaceIn("{{base}}") + "/hold"); console.log("last")';
    const { item } = workspace({ scripts: { preRequest } });
    const cancelled = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    await eventually(() => expect(server.seen.map((seen) => seen.url)).toContain("/hold"));
    // The first script request has been answered and logged by the sandbox; the send is then cancelled.
    cancelRequest(page.bridge, item.id);
    release();
    await cancelled;
    expect(entries()).toEqual([]);

    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(entries().map((entry) => (entry.kind === "request" ? `${entry.source ?? "send"} ${new URL(entry.url).pathname}` : "text" in entry ? entry.text : ""))).toEqual([
      "vn.sendRequest /side",
      "vn.sendRequest /hold",
      "first",
      "between",
      "last",
      "send /orders",
    ]);
  });
});

describe("what the editors preview", () => {
  it("inherits the nearest ancestor's auth, its open draft first, and names its source", async () => {
    const { item, folder, collection } = workspace({});
    page.engine.updatePayload(collection.id, { ...(collection.payload as object), auth: { type: "bearer", token: "collection-token" } } as never);
    const request = page.engine.get(item.id)!.payload as never;
    const context = itemContext(page.engine, item.id);
    expect(effectiveAuth(context, { type: "inherit" })).toEqual({
      auth: { type: "bearer", token: "collection-token" },
      source: { id: collection.id, type: "collection", name: "Shop" },
    });
    tabActions.setDraft(folder.id, { ...(folder.payload as object), auth: { type: "apikey", key: "X-Key", value: "{{token}}", in: "header" } } as never);
    const preview = buildSpecForItem(itemContext(page.engine, item.id), request, "");
    expect(preview).toMatchObject({ ok: true, spec: { requestId: "preview", url: `${server.origin}/orders` } });
    if (!preview.ok) throw new Error(preview.message);
    expect(preview.spec.headers).toContainEqual({ name: "X-Key", value: "t-1" });
    expect(preview.spec.headers).toContainEqual({ name: "User-Agent", value: "Velorn/0.0.0" });
    expect(effectiveAuth(context, { type: "bearer", token: "own" }).source).toBeUndefined();
  });
});

describe("variable changes of scripts", () => {
  it("reach the open drafts of the environment and the globals store", async () => {
    const { item, environment } = workspace({
      scripts: { postResponse: 'vn.environment.set("token", "t-3"); vn.environment.set("added", "a"); vn.globals.set("g", "1")' },
    });
    await environmentActions.saveGlobals([variable("g", "0")]);
    const draft = { ...(environment.payload as object), variables: [variable("token", "draft-value"), variable("mine", "m")] };
    tabActions.setDraft(environment.id, draft as never);
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    expect(environmentRows(environment.id).map((row) => [row.key, row.value])).toEqual([["token", "t-3"], ["token", "t-twin"], ["added", "a"]]);
    expect(environmentStore.getState().globals.variables.map((row) => [row.key, row.value])).toEqual([["g", "1"]]);
    const { drafts } = (await import("../workspace/tabs-store")).tabsStore.getState();
    expect((drafts[environment.id] as { variables: VariableRow[] }).variables.map((row) => [row.key, row.value])).toEqual([["token", "t-3"], ["mine", "m"], ["added", "a"]]);
  });

  it("reach an open Globals tab, so that saving it keeps them", async () => {
    const { item } = workspace({ scripts: { postResponse: 'vn.globals.set("g", "from script"); vn.globals.unset("gone")' } });
    await environmentActions.saveGlobals([variable("g", "0"), variable("gone", "x")]);
    const globalsTab = globalsEnvId(page.workspaceId);
    tabActions.setDraft(globalsTab, { schemaVersion: 1, name: "Globals", variables: [variable("g", "typed"), variable("gone", "x"), variable("mine", "m")] } as never);
    await sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    const draft = tabsStore.getState().drafts[globalsTab] as { variables: VariableRow[] };
    expect(draft.variables.map((row) => [row.key, row.value])).toEqual([["g", "from script"], ["mine", "m"]]);
    expect(environmentStore.getState().globals.variables.map((row) => [row.key, row.value])).toEqual([["g", "from script"]]);
  });
});

describe("a send that ends after its workspace was left", () => {
  it("writes its environment changes to the workspace it started in and drops its globals with a console line", async () => {
    const { item, environment } = workspace({
      scripts: { postResponse: 'await new Promise((done) => setTimeout(done, 50)); vn.environment.set("token", "late"); vn.globals.set("g", "late")' },
    });
    await environmentActions.saveGlobals([variable("g", "mine")]);
    const send = sendRequest(page.bridge, page.engine, item.id, "1.4.0");
    await eventually(() => expect(server.seen).toHaveLength(1));
    // The workbench opens another workspace while the post-response script still runs.
    const other = "01900000-0000-7000-8000-00000000beef";
    await environmentActions.hydrate(USER, other);
    await environmentActions.saveGlobals([variable("g", "theirs")]);
    await send;

    expect(environmentRows(environment.id).map((row) => row.value)).toEqual(["late", "t-twin"]);
    expect(environmentStore.getState().globals.variables.map((row) => row.value)).toEqual(["theirs"]);
    const kv = (await openLocalStore(USER, getServices().bridge)).kv;
    expect(JSON.parse((await kv.get(`globals.${other}`))!).map((row: VariableRow) => row.value)).toEqual(["theirs"]);
    expect(JSON.parse((await kv.get(`globals.${page.workspaceId}`))!).map((row: VariableRow) => row.value)).toEqual(["mine"]);
    expect(entries().filter((entry) => entry.kind === "error").map((entry) => (entry as { text: string }).text)).toEqual([
      "Changes to the globals were dropped: the send ended after its workspace was left.",
    ]);
    expect(responseStateOf(item.id)).toMatchObject({ status: "done", result: { ok: true } });
  });
});
