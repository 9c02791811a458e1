// @vitest-environment node
import { RequestAuth, type OAuth2Auth } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { createHash } from "node:crypto";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { runSignOutResets } from "../platform/sign-out-resets";
import { routeDeepLink } from "../app/deep-link-routing";
import { openLocalStore, resetLocalStoreHandle } from "../platform/local-store";
import { consoleStore } from "../console/console-store";
import { sendWorkspace, USER, type SendWorkspace } from "../requests/testing/send-workspace";
import { LoopbackServer, type Reply, type SeenRequest } from "../test/loopback-http";
import { handleOAuth2Callback, handleOAuth2DeepLink, oauth2FlowStore, startOAuth2Flow, cancelOAuth2Flow } from "./oauth2-flow";
import { oauth2TokensKvKey, oauth2TokenStore } from "./token-store";

const server = new LoopbackServer();
let page: SendWorkspace;
/** What the token endpoint answers; the authorization endpoint always sends the browser back with a code. */
let tokenAnswer: (request: SeenRequest) => Reply | Promise<Reply>;
/** Links the page received while a test ran. */
let navigated: string[];

const tokenJson = (fields: Record<string, unknown>): Reply => ({ status: 200, headers: { "content-type": "application/json" }, body: JSON.stringify(fields) });

beforeAll(async () => {
  await readyCrypto();
  await server.start();
});
afterAll(() => server.close());
beforeEach(async () => {
  server.seen.length = 0;
  navigated = [];
  tokenAnswer = () => tokenJson({ access_token: "at-1", refresh_token: "rt-1", expires_in: 60 });
  server.route = (request) => {
    if (request.url.startsWith("/authorize")) {
      const query = new URL(request.url, server.origin).searchParams;
      return { status: 302, headers: { location: `velorn://oauth2/callback?code=code-1&state=${encodeURIComponent(query.get("state") ?? "")}` } };
    }
    return tokenAnswer(request);
  };
  page = await sendWorkspace();
  // The system browser: follows the authorization URL and hands the link it is sent to back to the app.
  page.bridge.browser.open = async (url: string) => {
    page.opened.push(url);
    const reply = await fetch(url, { redirect: "manual" });
    const link = reply.headers.get("location");
    if (link) await routeDeepLink(link, { bridge: page.bridge, navigate: (path) => navigated.push(path) });
  };
});
afterEach(() => page.close());

const oauth2 = (fields: Partial<OAuth2Auth> = {}): OAuth2Auth =>
  RequestAuth.parse({
    type: "oauth2",
    authUrl: `${server.origin}/authorize`,
    accessTokenUrl: `${server.origin}/token`,
    clientId: "{{clientId}}",
    clientSecret: "shh",
    scope: "orders",
    callbackUrl: "velorn://oauth2/callback",
    tokenName: "Shop",
    ...fields,
  }) as OAuth2Auth;

function requestItem() {
  const collection = page.engine.createItem("collection", null, {
    name: "Shop",
    variables: [{ id: "v1", key: "clientId", value: "shop-app", description: "", enabled: true, secret: false }],
  })!;
  return page.engine.createItem("request", collection.id, { name: "Orders", url: `${server.origin}/orders` })!;
}

const tokenRequests = () => server.seen.filter((seen) => seen.url === "/token");
const formOf = (request: SeenRequest | undefined) => Object.fromEntries(new URLSearchParams(request?.body ?? ""));
const flow = () => oauth2FlowStore.getState();

describe("getting a new access token", () => {
  it.each([
    { grant: "authorization_code" as const, pkce: false },
    { grant: "authorization_code_pkce" as const, pkce: true },
  ])("$grant: the browser's callback link comes back through the deep-link routing and is exchanged", async ({ grant, pkce }) => {
    const item = requestItem();
    await startOAuth2Flow(page.engine, item.id, oauth2({ grantType: grant }), USER);

    expect(flow()).toMatchObject({ status: "done", error: null, token: { accessToken: "at-1", refreshToken: "rt-1", name: "Shop" } });
    const authorize = new URL(page.opened[0]!);
    const query = Object.fromEntries(authorize.searchParams);
    expect(query).toMatchObject({ response_type: "code", client_id: "shop-app", redirect_uri: "velorn://oauth2/callback", scope: "orders" });
    expect(query.state).toMatch(/^[A-Za-z0-9_-]{22}$/);
    const form = formOf(tokenRequests()[0]);
    expect(form).toMatchObject({ grant_type: "authorization_code", code: "code-1", redirect_uri: "velorn://oauth2/callback" });
    if (pkce) {
      expect(query.code_challenge_method).toBe("S256");
      expect(createHash("sha256").update(form.code_verifier!).digest("base64url")).toBe(query.code_challenge);
    } else {
      expect(query.code_challenge).toBeUndefined();
      expect(form.code_verifier).toBeUndefined();
    }
    // The link went no further than the OAuth handler.
    expect(navigated).toEqual([]);
    const token = flow().token!;
    expect(oauth2TokenStore.list(page.workspaceId)).toEqual([token]);
    expect(token.expiresAt! - token.createdAt).toBeGreaterThan(59_000);
  });

  it.each([
    { grant: "client_credentials" as const, form: { grant_type: "client_credentials", scope: "orders" } },
    { grant: "password" as const, form: { grant_type: "password", username: "ann", password: "pw", scope: "orders" } },
  ])("$grant asks the token endpoint directly, without the browser", async ({ grant, form }) => {
    const item = requestItem();
    await startOAuth2Flow(page.engine, item.id, oauth2({ grantType: grant, username: "ann", password: "pw", tokenName: "" }), USER);
    expect(page.opened).toEqual([]);
    expect(formOf(tokenRequests()[0])).toEqual(form);
    expect(tokenRequests()[0]?.headers.authorization).toBe(`Basic ${btoa("shop-app:shh")}`);
    expect(flow()).toMatchObject({ status: "done", token: { accessToken: "at-1" } });
    expect(flow().token?.name).toMatch(/^Token \S/);
    const logged = consoleStore.getState().items.filter((entry) => entry.kind === "request");
    expect(logged).toEqual([expect.objectContaining({ source: "OAuth 2.0", status: 200, method: "POST" })]);
    expect(JSON.stringify(logged)).not.toContain("at-1");
    expect(JSON.stringify(logged)).not.toContain(btoa("shop-app:shh"));
  });

  it("gives every flow its own random state, and keeps the state the user set", async () => {
    const item = requestItem();
    const stateOf = async (auth: OAuth2Auth) => {
      await startOAuth2Flow(page.engine, item.id, auth, USER);
      return new URL(page.opened.at(-1)!).searchParams.get("state");
    };
    const first = await stateOf(oauth2());
    const second = await stateOf(oauth2());
    expect(first).not.toBe(second);
    expect(await stateOf(oauth2({ state: "  mine " }))).toBe("mine");
    expect(flow().status).toBe("done");
  });

  it.each([
    { case: "an auth URL that is not http(s)", auth: { authUrl: "mailto:a@b" }, error: { error: "invalid_config", description: "Auth URL must be a full http(s) URL." } },
    { case: "an empty client id", auth: { clientId: " " }, error: { error: "invalid_config", description: "Client ID is required." } },
    { case: "a token URL that is not a URL", auth: { grantType: "client_credentials" as const, accessTokenUrl: "token" }, error: { error: "request_failed", description: "Access Token URL must be a full http(s) URL." } },
    { case: "an unreachable token endpoint", auth: { grantType: "client_credentials" as const, accessTokenUrl: "http://127.0.0.1:1/token" }, error: { error: "connect" } },
  ])("ends in an error for $case", async ({ auth, error }) => {
    const item = requestItem();
    await startOAuth2Flow(page.engine, item.id, oauth2(auth), USER);
    expect(flow()).toMatchObject({ status: "error", error, token: null });
    expect(oauth2TokenStore.list(page.workspaceId)).toEqual([]);
  });

  it("reports the provider's own refusal of the code", async () => {
    tokenAnswer = () => ({ status: 400, headers: { "content-type": "application/json" }, body: '{"error":"invalid_grant","error_description":"Code expired"}' });
    await startOAuth2Flow(page.engine, requestItem().id, oauth2(), USER);
    expect(flow()).toMatchObject({ status: "error", error: { error: "invalid_grant", description: "Code expired" } });
  });
});

describe("the callback", () => {
  /** A flow waiting for its callback, its browser left unanswered. */
  async function waitingFlow() {
    page.bridge.browser.open = async (url) => void page.opened.push(url);
    await startOAuth2Flow(page.engine, requestItem().id, oauth2({ state: "xyz" }), USER);
    expect(flow().status).toBe("waiting");
    return flow().pending!.startedAt;
  }

  it.each([
    { case: "too late, even with the right state", text: "code=abc&state=xyz", after: 660_000, error: { error: "expired", description: "The sign-in took too long. Start again." } },
    { case: "too late and with the wrong state", text: "state=other&error=access_denied", after: 600_001, error: { error: "expired" } },
    { case: "another flow's state", text: "velorn://oauth2/callback?code=abc&state=other", after: 1_000, error: { error: "state_mismatch", description: "The response doesn’t belong to this request (state mismatch). Start again." } },
    { case: "no state", text: "code=abc", after: 0, error: { error: "state_mismatch" } },
    { case: "the provider's error", text: "https://cb.example.test/?state=xyz&error=access_denied&error_description=User+said+no#x", after: 0, error: { error: "access_denied", description: "User said no" } },
    { case: "an error without a description", text: "state=xyz&error=server_error&code=abc", after: 0, error: { error: "server_error", description: "" } },
    { case: "no code", text: "state=xyz", after: 600_000, error: { error: "missing_code", description: "The provider returned no authorization code." } },
  ])("refuses $case", async ({ text, after, error }) => {
    const startedAt = await waitingFlow();
    expect(await handleOAuth2Callback(text, startedAt + after)).toBe(true);
    expect(flow()).toMatchObject({ status: "error", error });
    expect(tokenRequests()).toEqual([]);
  });

  it("exchanges pasted text once; a second callback for the same flow is ignored", async () => {
    const startedAt = await waitingFlow();
    expect(await handleOAuth2Callback("code=pasted&state=xyz#ignored", startedAt + 1)).toBe(true);
    expect(formOf(tokenRequests()[0]).code).toBe("pasted");
    expect(await handleOAuth2Callback("code=again&state=xyz", startedAt + 2)).toBe(false);
    expect(tokenRequests()).toHaveLength(1);
    expect(flow().status).toBe("done");
  });

  it.each([
    { link: "velorn://oauth2/callback?code=a&state=b", claimed: true },
    { link: "velorn://oauth2/callback", claimed: true },
    { link: "velorn://auth/callback?code=a&state=b", claimed: false },
    { link: "https://oauth2/callback?code=a", claimed: false },
    { link: "not a link", claimed: false },
  ])("claims $link: $claimed, even while no flow waits", async ({ link, claimed }) => {
    expect(flow().status).toBe("idle");
    expect(await handleOAuth2DeepLink(link)).toBe(claimed);
    expect(flow().status).toBe("idle");
  });

  it("cancelling drops the pending flow, so its callback is not taken", async () => {
    const startedAt = await waitingFlow();
    cancelOAuth2Flow();
    expect(flow()).toMatchObject({ status: "idle", pending: null });
    expect(await handleOAuth2Callback("code=abc&state=xyz", startedAt + 1)).toBe(false);
  });
});

describe("a token request answered late", () => {
  /** Holds the token endpoint's answers until each is released; `arrived` settles as each request comes in. */
  function slowTokenServer() {
    const held: Array<(reply: Reply) => void> = [];
    let arrived: () => void = () => {};
    const next = () => new Promise<void>((resolve) => (arrived = resolve));
    let waiting = next();
    tokenAnswer = () =>
      new Promise<Reply>((resolve) => {
        held.push(resolve);
        arrived();
      });
    return {
      /** Settles when the next token request has reached the server. */
      arrival: async () => {
        await waiting;
        waiting = next();
      },
      release: (index: number, accessToken: string) => held[index]!(tokenJson({ access_token: accessToken, expires_in: 60 })),
    };
  }

  it("is dropped when the flow was cancelled meanwhile", async () => {
    const slow = slowTokenServer();
    const started = startOAuth2Flow(page.engine, requestItem().id, oauth2({ grantType: "client_credentials" }), USER);
    await slow.arrival();
    expect(flow().status).toBe("exchanging");
    cancelOAuth2Flow();
    slow.release(0, "at-old");
    await started;
    expect(flow()).toMatchObject({ status: "idle", token: null, error: null });
    expect(oauth2TokenStore.list(page.workspaceId)).toEqual([]);
  });

  it("changes nothing of the flow started after it, which still takes its own callback", async () => {
    const slow = slowTokenServer();
    const item = requestItem();
    // The first flow's browser comes back at once, and its code goes to the slow token endpoint.
    const first = startOAuth2Flow(page.engine, item.id, oauth2(), USER);
    await slow.arrival();
    // The second flow's browser has not answered yet.
    page.bridge.browser.open = async (url) => void page.opened.push(url);
    await startOAuth2Flow(page.engine, item.id, oauth2(), USER);
    const second = flow().pending!;
    slow.release(0, "at-old");
    await first;
    expect(flow()).toMatchObject({ status: "waiting", pending: second, token: null, error: null });
    expect(oauth2TokenStore.list(page.workspaceId)).toEqual([]);

    const exchanged = handleOAuth2Callback(`code=code-2&state=${encodeURIComponent(second.state)}`, second.startedAt + 1);
    await slow.arrival();
    slow.release(1, "at-new");
    expect(await exchanged).toBe(true);
    expect(formOf(tokenRequests()[1]).code).toBe("code-2");
    expect(flow()).toMatchObject({ status: "done", token: { accessToken: "at-new" } });
    expect(oauth2TokenStore.list(page.workspaceId).map((token) => token.accessToken)).toEqual(["at-new"]);
  });
});

describe("the token store", () => {
  it("keeps tokens sealed in the local store and brings them back after a restart", async () => {
    await startOAuth2Flow(page.engine, requestItem().id, oauth2({ grantType: "client_credentials" }), USER);
    const token = flow().token!;
    await oauth2TokenStore.flush();
    const stored = page.db.raw.prepare("SELECT key, value FROM kv").all() as Array<{ key: string; value: string }>;
    expect(stored.map((row) => row.key)).toContain(`${USER}:${oauth2TokensKvKey(page.workspaceId)}`);
    expect(JSON.stringify(stored)).not.toContain("at-1");
    expect(JSON.stringify(stored)).not.toContain("rt-1");

    // Signing out forgets the tokens and the flow; the next load reads them back from the device.
    runSignOutResets();
    expect(oauth2TokenStore.list(page.workspaceId)).toEqual([]);
    expect(flow()).toMatchObject({ status: "idle", token: null });
    resetLocalStoreHandle();
    await oauth2TokenStore.load(USER, page.workspaceId);
    expect(oauth2TokenStore.list(page.workspaceId)).toEqual([token]);
    expect(oauth2TokenStore.tokenFor(page.workspaceId, token.configHash)).toEqual(token);
  });

  it("tells the screens that follow it about every change, the tokens a load brings in among them", async () => {
    const token = { tokenType: "Bearer", configHash: "h1", id: "a", name: "A", createdAt: 1, accessToken: "a" };
    oauth2TokenStore.add(USER, page.workspaceId, token);
    await oauth2TokenStore.flush();
    runSignOutResets();
    resetLocalStoreHandle();

    const seen: Array<{ revision: number; ids: string[] }> = [];
    const stop = oauth2TokenStore.subscribe(() =>
      seen.push({ revision: oauth2TokenStore.revision(), ids: oauth2TokenStore.list(page.workspaceId).map((each) => each.id) }),
    );
    await oauth2TokenStore.load(USER, page.workspaceId);
    oauth2TokenStore.select(USER, page.workspaceId, "h1", "a");
    oauth2TokenStore.remove(USER, page.workspaceId, "a");
    stop();
    oauth2TokenStore.add(USER, page.workspaceId, token);
    expect(seen.map((each) => each.ids)).toEqual([["a"], ["a"], []]);
    expect(new Set(seen.map((each) => each.revision)).size).toBe(3);
  });

  describe("never loses the stored tokens to a change", () => {
    const base = { tokenType: "Bearer", configHash: "h1" };
    const token = (id: string, createdAt: number) => ({ ...base, id, name: id.toUpperCase(), createdAt, accessToken: id });
    const kv = async () => (await openLocalStore(USER, page.bridge)).kv;
    /** A device that stored a and b in an earlier session. */
    async function storedEarlier() {
      oauth2TokenStore.add(USER, page.workspaceId, token("a", 1));
      oauth2TokenStore.add(USER, page.workspaceId, token("b", 2));
      await oauth2TokenStore.flush();
      runSignOutResets();
      resetLocalStoreHandle();
    }
    const storedText = async () => (await kv()).get(oauth2TokensKvKey(page.workspaceId));
    const storedIds = async () => (JSON.parse((await storedText())!) as { tokens: Array<{ id: string }> }).tokens.map((each) => each.id);

    it("made before the stored set is read: the write keeps the stored tokens", async () => {
      await storedEarlier();
      oauth2TokenStore.add(USER, page.workspaceId, token("c", 3));
      const loading = oauth2TokenStore.load(USER, page.workspaceId);
      oauth2TokenStore.remove(USER, page.workspaceId, "a");
      await loading;
      await oauth2TokenStore.flush();
      expect(await storedIds()).toEqual(["c", "b"]);
      expect(oauth2TokenStore.list(page.workspaceId).map((each) => each.id)).toEqual(["c", "b"]);
    });

    it("made after the read failed: the stored set is not written over", async () => {
      await storedEarlier();
      const select = page.db.select.bind(page.db);
      page.db.select = async (query, values) => {
        if (query.includes("kv")) throw new Error("disk I/O error");
        return select(query, values);
      };
      await oauth2TokenStore.load(USER, page.workspaceId);
      oauth2TokenStore.add(USER, page.workspaceId, token("c", 3));
      await oauth2TokenStore.flush();
      expect(oauth2TokenStore.list(page.workspaceId).map((each) => each.id)).toEqual(["c"]);
      page.db.select = select;
      expect(await storedIds()).toEqual(["b", "a"]);
    });

    it("when the stored text is not a token set: it is left as it is", async () => {
      await (await kv()).set(oauth2TokensKvKey(page.workspaceId), '{"tokens":"from a later version"}');
      await oauth2TokenStore.load(USER, page.workspaceId);
      oauth2TokenStore.add(USER, page.workspaceId, token("c", 3));
      await oauth2TokenStore.flush();
      expect(await storedText()).toBe('{"tokens":"from a later version"}');
    });
  });

  it("merges stored tokens behind the ones in memory, and the choice in memory wins", async () => {
    const base = { tokenType: "Bearer", configHash: "h1" };
    const older = { ...base, id: "a", name: "A", createdAt: 1, accessToken: "a" };
    const newer = { ...base, id: "b", name: "B", createdAt: 2, accessToken: "b" };
    oauth2TokenStore.add(USER, page.workspaceId, older);
    oauth2TokenStore.add(USER, page.workspaceId, newer);
    oauth2TokenStore.select(USER, page.workspaceId, "h1", "a");
    await oauth2TokenStore.flush();
    runSignOutResets();

    const inMemory = { ...base, id: "c", name: "C", createdAt: 3, accessToken: "c" };
    oauth2TokenStore.add(USER, page.workspaceId, inMemory);
    await oauth2TokenStore.load(USER, page.workspaceId);
    expect(oauth2TokenStore.list(page.workspaceId).map((token) => token.id)).toEqual(["c", "b", "a"]);
    expect(oauth2TokenStore.tokenFor(page.workspaceId, "h1")?.id).toBe("c");

    oauth2TokenStore.remove(USER, page.workspaceId, "c");
    // Without a choice the newest of the hash counts.
    expect(oauth2TokenStore.tokenFor(page.workspaceId, "h1")?.id).toBe("b");
    oauth2TokenStore.select(USER, page.workspaceId, "h1", "a");
    expect(oauth2TokenStore.tokenFor(page.workspaceId, "h1")?.id).toBe("a");
    oauth2TokenStore.select(USER, page.workspaceId, "h1", null);
    expect(oauth2TokenStore.tokenFor(page.workspaceId, "h1")?.id).toBe("b");
    expect(oauth2TokenStore.tokenFor(page.workspaceId, "other")).toBeUndefined();
  });
});
