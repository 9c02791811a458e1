import { describe, expect, it } from "vitest";
import { MemorySecureStore } from "../test/memory-secure-store";
import { sampleUser } from "../test/sample-user";
import {
  errorReply,
  jsonReply,
  noReply,
  ScriptedHttp,
  textReply,
  tokenPair,
  tokenWithClaims,
  type Answer,
} from "../test/scripted-http";
import { createApiClient } from "./api-client";
import { ApiError, isApiError } from "./api-error";
import { isUnreadableReply } from "./server-faults";
import { createDesktopTokenStore, REFRESH_TOKEN_KEY, type AccessTokenHolder } from "../account/desktop-token-store";

const NOW = 1_800_000_000_000;
const BASE_URL = "https://api.velorn.test";
const DEVICE_ID = "01890a5d-ac96-774b-bcce-b302099a8057";
const ME = "GET /v1/me";
const REFRESH = "POST /v1/auth/refresh";

const user = sampleUser({ lastName: "L" });

const refreshed = (tag: string): Answer => jsonReply(200, { tokens: tokenPair(tag, NOW) });

/** A client over scripted replies, a map for the secure store and a fixed clock. */
function setUp(options: { access?: string | null; refresh?: string | null } = {}) {
  const http = new ScriptedHttp();
  const secureStore = new MemorySecureStore(options.refresh === null ? {} : { [REFRESH_TOKEN_KEY]: options.refresh ?? "refresh-old" });
  let access = options.access === undefined ? tokenPair("old", NOW).accessToken : options.access;
  const holder: AccessTokenHolder = { get: () => access, set: (token) => (access = token) };
  const tokenStore = createDesktopTokenStore(secureStore, holder);
  let sessionEnds = 0;
  const api = createApiClient({
    baseUrl: BASE_URL,
    tokenStore,
    deviceId: async () => DEVICE_ID,
    onSessionEnded: () => (sessionEnds += 1),
    http: http.fetch,
    now: () => NOW,
  });
  return {
    http,
    api,
    secureStore,
    tokenStore,
    access: () => access,
    sessionEnds: () => sessionEnds,
    bearerOf: (route: string) => http.callsTo(route).map((call) => call.headers.authorization),
  };
}

describe("keeping the access token fresh", () => {
  const secondsAhead = (seconds: number) => tokenWithClaims({ exp: NOW / 1000 + seconds });
  it.each([
    ["expires in 59 s", true, secondsAhead(59)],
    ["expired 5 s ago", true, secondsAhead(-5)],
    ["expires in exactly 60 s", false, secondsAhead(60)],
    ["expires in 61 s", false, secondsAhead(61)],
    ["has no exp claim", false, tokenWithClaims({ sub: "x" })],
    ["has a text exp claim", false, tokenWithClaims({ exp: String(NOW / 1000) })],
    ["is not a JWT", false, "opaque-token"],
    ["has a payload that is not JSON", false, "a.bm90IGpzb24.c"],
  ])("an access token that %s (renewed first: %s)", async (_case, renewed, token) => {
    const t = setUp({ access: token });
    t.http.on(REFRESH, refreshed("new")).on(ME, jsonReply(200, user));
    await t.api.me.get();
    expect(t.http.count(REFRESH)).toBe(renewed ? 1 : 0);
    expect(t.bearerOf(ME)).toEqual([`Bearer ${renewed ? tokenPair("new", NOW).accessToken : token}`]);
    if (renewed) {
      expect(t.http.calls.map((call) => `${call.method} ${call.path}`)).toEqual([REFRESH, ME]);
      expect(t.http.callsTo(REFRESH)[0]!.body).toEqual({ refreshToken: "refresh-old", deviceId: DEVICE_ID });
    }
  });

  it("renews before the call when only a refresh token is held, and sends without one when neither is", async () => {
    const withRefresh = setUp({ access: null });
    withRefresh.http.on(REFRESH, refreshed("new")).on(ME, jsonReply(200, user));
    await withRefresh.api.me.get();
    expect(withRefresh.bearerOf(ME)).toEqual([`Bearer ${tokenPair("new", NOW).accessToken}`]);

    const signedOut = setUp({ access: null, refresh: null });
    signedOut.http.on(ME, errorReply(401, "UNAUTHORIZED"));
    await expect(signedOut.api.me.get()).rejects.toMatchObject({ status: 401, code: "UNAUTHORIZED" });
    expect(signedOut.http.count(REFRESH)).toBe(0);
    expect(signedOut.bearerOf(ME)).toEqual([undefined]);
  });

  it("rotates the refresh token: the one returned replaces the stored one", async () => {
    const t = setUp({ access: tokenWithClaims({ exp: NOW / 1000 }) });
    t.http.on(REFRESH, refreshed("second")).on(ME, jsonReply(200, user));
    await t.api.me.get();
    expect(t.secureStore.values.get(REFRESH_TOKEN_KEY)).toBe("refresh-second");
    expect(t.access()).toBe(tokenPair("second", NOW).accessToken);
    expect(await t.tokenStore.getRefresh()).toBe("refresh-second");
  });
});

describe("a TOKEN_EXPIRED reply", () => {
  it.each([
    ["succeeds", [errorReply(401, "TOKEN_EXPIRED"), jsonReply(200, user)], null],
    ["is again TOKEN_EXPIRED", [errorReply(401, "TOKEN_EXPIRED"), errorReply(401, "TOKEN_EXPIRED")], "TOKEN_EXPIRED"],
    ["is another 401", [errorReply(401, "TOKEN_EXPIRED"), errorReply(401, "UNAUTHORIZED")], "UNAUTHORIZED"],
  ])("is renewed and resent once; when the resend %s, that is the outcome", async (_case, replies, failure) => {
    const t = setUp();
    t.http.on(ME, ...replies).on(REFRESH, refreshed("new"), refreshed("newer"));
    const outcome = t.api.me.get();
    if (failure) await expect(outcome).rejects.toMatchObject({ status: 401, code: failure });
    else await expect(outcome).resolves.toMatchObject({ id: user.id });
    expect(t.http.count(ME)).toBe(2);
    expect(t.http.count(REFRESH)).toBe(1);
    expect(t.bearerOf(ME)).toEqual([`Bearer ${tokenPair("old", NOW).accessToken}`, `Bearer ${tokenPair("new", NOW).accessToken}`]);
  });

  it("is the only 401 that is resent", async () => {
    const t = setUp();
    t.http.on(ME, errorReply(401, "UNAUTHORIZED"));
    await expect(t.api.me.get()).rejects.toMatchObject({ status: 401, code: "UNAUTHORIZED" });
    expect(t.http.count(ME)).toBe(1);
    expect(t.http.count(REFRESH)).toBe(0);
  });

  it("without a refresh token ends the session with 'Not signed in'", async () => {
    const t = setUp({ refresh: null });
    t.http.on(ME, errorReply(401, "TOKEN_EXPIRED"));
    await expect(t.api.me.get()).rejects.toMatchObject({ status: 401, code: "INVALID_REFRESH_TOKEN", message: "Not signed in" });
    expect(t.http.count(REFRESH)).toBe(0);
    expect(t.sessionEnds()).toBe(1);
    expect(t.access()).toBeNull();
  });
});

describe("concurrent callers", () => {
  it("share one refresh and all send with the new token", async () => {
    const t = setUp({ access: tokenWithClaims({ exp: NOW / 1000 + 10 }) });
    t.http.on(REFRESH, refreshed("new"), () => new Error("a second refresh was sent")).on(ME, jsonReply(200, user));
    await Promise.all([t.api.me.get(), t.api.me.get(), t.api.refreshTokens()]);
    expect(t.http.count(REFRESH)).toBe(1);
    expect(t.bearerOf(ME)).toEqual(Array(2).fill(`Bearer ${tokenPair("new", NOW).accessToken}`));
  });

  it("start a new refresh once the previous one has finished", async () => {
    const t = setUp();
    t.http.on(REFRESH, refreshed("first"), refreshed("second"));
    await t.api.refreshTokens();
    await t.api.refreshTokens();
    expect(t.http.callsTo(REFRESH).map((call) => (call.body as { refreshToken: string }).refreshToken)).toEqual([
      "refresh-old",
      "refresh-first",
    ]);
  });
});

describe("a failed refresh", () => {
  // Only a readable refusal ends the session; a server that cannot be reached, fails, is busy or
  // answers unreadably leaves both tokens for the next try.
  it.each([
    ["the server cannot be reached", false, noReply, { status: 0, code: "NETWORK_ERROR", message: "Can't reach Velorn servers." }],
    ["500 with the server's error", false, errorReply(500, "INTERNAL_ERROR"), { status: 500, code: "INTERNAL_ERROR" }],
    ["503 from a proxy page", false, textReply(503, "<h1>Service Unavailable</h1>"), { status: 503, code: "UNKNOWN" }],
    ["429 rate limited", false, errorReply(429, "RATE_LIMITED", { retryAfterSec: 30 }), { status: 429, code: "RATE_LIMITED" }],
    ["200 that is not JSON", false, textReply(200, "<html>"), null],
    ["200 without the tokens", false, jsonReply(200, { ok: true }), null],
    ["401 INVALID_REFRESH_TOKEN", true, errorReply(401, "INVALID_REFRESH_TOKEN"), { status: 401, code: "INVALID_REFRESH_TOKEN" }],
    ["400 VALIDATION_ERROR", true, errorReply(400, "VALIDATION_ERROR"), { status: 400, code: "VALIDATION_ERROR" }],
    ["403 FORBIDDEN", true, errorReply(403, "FORBIDDEN"), { status: 403, code: "FORBIDDEN" }],
  ])("%s (ends the session: %s)", async (_case, ends, answer, error) => {
    const t = setUp({ access: tokenWithClaims({ exp: NOW / 1000 }) });
    t.http.on(REFRESH, answer, refreshed("later")).on(ME, jsonReply(200, user));
    const failure = await t.api.me.get().then(
      () => expect.unreachable("the call should fail with the refresh's error"),
      (reason: unknown) => reason,
    );
    if (error) expect(failure).toMatchObject({ name: "ApiError", ...error });
    else expect(isUnreadableReply(failure) && !isApiError(failure)).toBe(true);
    expect(t.http.count(ME)).toBe(0);
    expect(t.sessionEnds()).toBe(ends ? 1 : 0);
    expect(t.secureStore.values.get(REFRESH_TOKEN_KEY)).toBe(ends ? undefined : "refresh-old");
    expect(t.access()).toBe(ends ? null : tokenWithClaims({ exp: NOW / 1000 }));

    // After a passing fault the next call simply tries again.
    if (!ends) {
      await t.api.me.get();
      expect(t.http.count(REFRESH)).toBe(2);
      expect(t.bearerOf(ME)).toEqual([`Bearer ${tokenPair("later", NOW).accessToken}`]);
    }
  });
});

describe("sending and reading", () => {
  it("puts the call under the API origin with a JSON body, and a content type only when there is one", async () => {
    const t = setUp();
    t.http
      .on("PATCH /v1/me", jsonReply(200, user))
      .on("PUT /v1/favourites/item-1", () => new Response(null, { status: 204 }))
      .on("POST /v1/auth/login", errorReply(401, "INVALID_CREDENTIALS"));
    await t.api.me.update({ firstName: "Ada" });
    await t.api.favourites.add("item-1");
    await expect(t.api.auth.login({ email: "a@b.co", password: "x", device: {} as never })).rejects.toMatchObject({
      code: "INVALID_CREDENTIALS",
    });
    const [update, favourite, login] = t.http.calls;
    expect(update).toMatchObject({ method: "PATCH", body: { firstName: "Ada" } });
    expect(update!.headers).toEqual({ "content-type": "application/json", authorization: `Bearer ${tokenPair("old", NOW).accessToken}` });
    expect(favourite!.headers).toEqual({ authorization: `Bearer ${tokenPair("old", NOW).accessToken}` });
    expect(favourite!.body).toBeUndefined();
    // Sign-in is an open call: no access token goes with it.
    expect(login!.headers).toEqual({ "content-type": "application/json" });
  });

  it.each([
    ["favourites without a workspace", (api: Api) => api.favourites.list(), "GET /v1/favourites", ""],
    ["favourites of a workspace", (api: Api) => api.favourites.list("ws-1"), "GET /v1/favourites", "?workspaceId=ws-1"],
    ["item changes from the start", (api: Api) => api.items.changes("ws-1", 0), "GET /v1/workspaces/ws-1/items", "?since=0&limit=500"],
    ["a username check", (api: Api) => api.auth.usernameAvailable("a b"), "GET /v1/auth/username-available", "?username=a+b"],
  ])("writes the query of %s", async (_case, send, route, search) => {
    const t = setUp();
    t.http.on(route, () => new Response("{}", { status: 500 }));
    await send(t.api).catch(() => undefined);
    expect(t.http.callsTo(route).map((call) => call.search)).toEqual([search]);
  });

  it("percent-encodes the id of a device to revoke, and inserts other ids as they are", async () => {
    const t = setUp();
    t.http.on("DELETE /v1/me/devices/a%2Fb%20c", () => new Response(null, { status: 204 }));
    t.http.on("DELETE /v1/me/sessions/s-1", () => new Response(null, { status: 204 }));
    await t.api.me.devices.revoke("a/b c");
    await t.api.me.sessions.revoke("s-1");
    expect(t.http.calls.map((call) => call.path)).toEqual(["/v1/me/devices/a%2Fb%20c", "/v1/me/sessions/s-1"]);
  });

  it.each([
    ["502 with an HTML body", textReply(502, "<html>Bad gateway</html>"), { status: 502, code: "UNKNOWN", message: "Request failed with status 502", details: {} }],
    ["404 whose JSON is not an error record", jsonReply(404, { message: "no" }), { status: 404, code: "UNKNOWN", message: "Request failed with status 404" }],
    ["409 without details", errorReply(409, "CONFLICT"), { status: 409, code: "CONFLICT", message: "The server says CONFLICT", details: {} }],
    ["429 with details", errorReply(429, "RATE_LIMITED", { retryAfterSec: 61 }), { status: 429, code: "RATE_LIMITED", details: { retryAfterSec: 61 } }],
  ])("turns %s into its ApiError", async (_case, answer, expected) => {
    const t = setUp();
    t.http.on("GET /v1/workspaces", answer);
    const error = await t.api.workspaces.list().catch((reason: unknown) => reason);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject(expected);
  });

  it("fails a 2xx reply that misses a required field with the validation error, which is no ApiError", async () => {
    const t = setUp();
    const { email: _email, ...withoutEmail } = user;
    t.http.on(ME, jsonReply(200, withoutEmail));
    const error = await t.api.me.get().catch((reason: unknown) => reason);
    expect(isApiError(error)).toBe(false);
    expect(isUnreadableReply(error)).toBe(true);
  });

  it("drops fields the record does not know", async () => {
    const t = setUp();
    t.http.on(ME, jsonReply(200, { ...user, internalFlag: true }));
    const me = await t.api.me.get();
    expect(me).toEqual(user);
  });

  it("keeps the failure of the exchange as the cause of NETWORK_ERROR", async () => {
    const t = setUp();
    const cause = new TypeError("connection refused");
    t.http.on("GET /v1/workspaces", () => cause);
    await expect(t.api.workspaces.list()).rejects.toMatchObject({ status: 0, code: "NETWORK_ERROR", cause });
  });

  it("builds the browser sign-in start address without sending anything", () => {
    const t = setUp();
    const url = t.api.auth.oauthStartUrl("github", {
      client: "desktop",
      codeChallenge: "c".repeat(43),
      state: "s/t=a+te",
      redirectUri: "velorn://auth/callback",
    });
    expect(url).toBe(
      `${BASE_URL}/v1/auth/oauth/github/start?client=desktop&codeChallenge=${"c".repeat(43)}&state=s%2Ft%3Da%2Bte&redirectUri=velorn%3A%2F%2Fauth%2Fcallback`,
    );
    expect(t.http.calls).toEqual([]);
  });
});

type Api = ReturnType<typeof createApiClient>;
