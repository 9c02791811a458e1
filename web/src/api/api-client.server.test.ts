// @vitest-environment node
import { isMfaChallenge, type SignInResponse } from "@velorn/shared";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { RunningServer } from "../../../devserver/src/app";
import { startTestServer } from "../../../devserver/test/support/server";
import { MemorySecureStore } from "../test/memory-secure-store";
import { createApiClient } from "./api-client";
import { buildDeviceInfo, createDeviceIdReader } from "./device-identity";
import { createDesktopTokenStore, REFRESH_TOKEN_KEY, type AccessTokenHolder } from "./token-store";

// The client against the real development server, over real HTTP on a loopback port of its own.
let server: RunningServer;

beforeAll(async () => {
  server = await startTestServer();
});

afterAll(async () => {
  await server?.close();
});

beforeEach(async () => {
  await hook("DELETE", "/__test/faults");
});

async function hook(method: string, path: string, body?: unknown): Promise<any> {
  const reply = await fetch(`${server.origin}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return reply.status === 204 ? null : reply.json();
}

async function mailedCode(email: string): Promise<string> {
  const { messages } = await hook("GET", `/__test/mail?to=${encodeURIComponent(email)}`);
  return messages[messages.length - 1].code;
}

let counter = 0;

/** One installation of the app: its own secure store, device id, token store and client. */
function installation() {
  const secureStore = new MemorySecureStore();
  let access: string | null = null;
  const holder: AccessTokenHolder = { get: () => access, set: (token) => (access = token) };
  const tokens = createDesktopTokenStore(secureStore, holder);
  const getDeviceId = createDeviceIdReader(secureStore);
  let sessionEnds = 0;
  const api = createApiClient({
    baseUrl: server.origin,
    tokenStore: tokens,
    deviceId: getDeviceId,
    onSessionEnded: () => (sessionEnds += 1),
  });
  const app = { info: async () => ({ version: "0.11.4", platform: "linux", deviceName: "ci-host", updatesEnabled: false }) };
  return { api, tokens, secureStore, access: () => access, sessionEnds: () => sessionEnds, device: () => buildDeviceInfo(getDeviceId, app) };
}

type Installation = ReturnType<typeof installation>;

/** Signs up through the real flow: the mail sink gives the code. */
async function signUp(app: Installation) {
  counter += 1;
  const identity = { email: `client${counter}${Date.now()}@example.com`, password: "correct horse 42", username: `client${counter}${Date.now() % 100000}`, firstName: "Ada", lastName: "" };
  const started = await app.api.auth.signup(identity);
  expect(started.email).toBe(identity.email);
  const signedIn = await app.api.auth.verifySignup({
    email: identity.email,
    code: await mailedCode(identity.email),
    device: await app.device(),
  });
  await app.tokens.setTokens(signedIn.tokens);
  return { identity, signedIn };
}

describe("the client against the development server", () => {
  it("signs up with the mailed code, then calls as the new user", async () => {
    const app = installation();
    const { identity, signedIn } = await signUp(app);
    expect(signedIn.user).toMatchObject({ email: identity.email, username: identity.username, encryptionSetUp: false });
    expect(app.secureStore.values.get(REFRESH_TOKEN_KEY)).toBe(signedIn.tokens.refreshToken);
    expect(await app.api.me.get()).toEqual(signedIn.user);
  });

  it("signs in with the password from another installation, which gets its own device id", async () => {
    const first = installation();
    const { identity } = await signUp(first);
    const second = installation();
    const reply = await second.api.auth.login({ email: identity.email, password: identity.password, device: await second.device() });
    if (isMfaChallenge(reply)) throw new Error("no second factor was set up");
    await second.tokens.setTokens((reply as SignInResponse).tokens);
    const { sessions } = await second.api.me.sessions.list();
    expect(sessions).toHaveLength(2);
    const current = sessions.find((session) => session.current)!;
    expect(current.device.id).toBe((await second.device()).deviceId);
    expect(current.device.id).not.toBe((await first.device()).deviceId);

    await expect(
      second.api.auth.login({ email: identity.email, password: "wrong horse 42", device: await second.device() }),
    ).rejects.toMatchObject({ status: 401, code: "INVALID_CREDENTIALS" });
  });

  it("rotates the refresh token: each one works once", async () => {
    const app = installation();
    const { signedIn } = await signUp(app);
    const renewed = await app.api.refreshTokens();
    expect(renewed.refreshToken).not.toBe(signedIn.tokens.refreshToken);
    expect(app.secureStore.values.get(REFRESH_TOKEN_KEY)).toBe(renewed.refreshToken);
    expect(app.access()).toBe(renewed.accessToken);
    expect((await app.api.me.get()).id).toBe(signedIn.user.id);

    // The replaced token is spent; presenting it again is refused.
    const stale = installation();
    await stale.tokens.setTokens(signedIn.tokens);
    await expect(stale.api.refreshTokens()).rejects.toMatchObject({ status: 401, code: "INVALID_REFRESH_TOKEN" });
  });

  it("renews an access token the server has expired and resends the call", async () => {
    const app = installation();
    const { identity, signedIn } = await signUp(app);
    await hook("POST", "/__test/expire-access", { email: identity.email });
    expect((await app.api.me.get()).id).toBe(signedIn.user.id);
    expect(app.secureStore.values.get(REFRESH_TOKEN_KEY)).not.toBe(signedIn.tokens.refreshToken);
    expect(app.sessionEnds()).toBe(0);
  });

  it("ends the session when the server refuses the renewal", async () => {
    const app = installation();
    await signUp(app);
    await hook("POST", "/__test/faults", { refuseNextRefresh: true });
    await expect(app.api.refreshTokens()).rejects.toMatchObject({ status: 401, code: "INVALID_REFRESH_TOKEN" });
    expect(app.sessionEnds()).toBe(1);
    expect(app.secureStore.values.has(REFRESH_TOKEN_KEY)).toBe(false);
    expect(app.access()).toBeNull();
  });

  it.each([
    ["fails with 503", { fail: { pathPrefix: "/v1/auth/refresh", status: 503 } }, { status: 503 }],
    ["drops the connection", { drop: { pathPrefix: "/v1/auth/refresh" } }, { status: 0, code: "NETWORK_ERROR" }],
  ])("keeps the session when the renewal %s, and renews on the next try", async (_case, fault, error) => {
    const app = installation();
    const { signedIn } = await signUp(app);
    await hook("POST", "/__test/faults", fault);
    await expect(app.api.refreshTokens()).rejects.toMatchObject(error);
    expect(app.sessionEnds()).toBe(0);
    expect(app.secureStore.values.get(REFRESH_TOKEN_KEY)).toBe(signedIn.tokens.refreshToken);
    const renewed = await app.api.refreshTokens();
    expect(renewed.refreshToken).not.toBe(signedIn.tokens.refreshToken);
  });
});
