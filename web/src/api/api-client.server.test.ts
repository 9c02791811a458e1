// @vitest-environment node
import { isMfaChallenge, type SignInResponse } from "@velorn/shared";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  createInstallation as installationOn,
  serverHook,
  signUpThrough,
  startDevServer,
  type Installation,
  type RunningServer,
} from "../test/dev-server";
import { REFRESH_TOKEN_KEY } from "../account/desktop-token-store";

// The client against the real development server, over real HTTP on a loopback port of its own.
let server: RunningServer;

beforeAll(async () => {
  server = await startDevServer();
});

afterAll(async () => {
  await server?.close();
});

beforeEach(async () => {
  await hook("DELETE", "/__test/faults");
});

const hook = (method: string, path: string, body?: unknown) => serverHook(server, method, path, body);
const installation = () => installationOn(server);
const signUp = (app: Installation) => signUpThrough(server, app);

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
