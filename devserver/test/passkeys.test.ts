import { createHash, randomBytes } from "node:crypto";
import { PasskeyDto, PasskeyListResponse, PasskeyOptionsResponse, SignInResponse } from "@velorn/shared";
import { beforeAll, describe, expect, it } from "vitest";
import { deviceInfo, signUp, turnOnTwoFactor, type TestAccount } from "./support/accounts";
import { SoftwareAuthenticator, USER_FLAGS } from "./support/authenticator";
import { call, errorOf, type Reply } from "./support/http";
import { getWithHost } from "./support/raw-http";
import { useTestServer } from "./support/server";
import { createWorkspace } from "./support/workspaces";

const server = useTestServer();
let passkeyOrigin: string;

beforeAll(async () => {
  passkeyOrigin = `http://localhost:${server.port}`;
});

/** The browser side of "Add passkey": the hand-off code becomes a web session that registers the key. */
async function registerPasskey(account: TestAccount, authenticator: SoftwareAuthenticator, name = "Laptop") {
  const handoff = await call(server.origin, "POST", "/v1/auth/web-handoff", { token: account.accessToken });
  const web = await call(server.origin, "POST", "/v1/auth/web-handoff/exchange", { body: { code: handoff.body.code } });
  const token = web.body.accessToken as string;
  const options = PasskeyOptionsResponse.parse((await call(server.origin, "POST", "/v1/me/passkeys/register/options", { token })).body);
  expect(options.options).toMatchObject({ rp: { id: "localhost" }, attestation: "none" });
  return call(server.origin, "POST", "/v1/me/passkeys/register/verify", {
    token,
    body: { challengeId: options.challengeId, name, response: authenticator.register(options.options as { challenge: string }) },
  });
}

async function loginOptions(email?: string) {
  return PasskeyOptionsResponse.parse((await call(server.origin, "POST", "/v1/auth/passkeys/login/options", { body: email ? { email } : {} })).body);
}

/** The query of the browser sign-in page as the app opens it, and the PKCE verifier behind it. */
function browserSignIn() {
  const verifier = randomBytes(32).toString("base64url");
  const query = new URLSearchParams({
    client: "desktop",
    code_challenge: createHash("sha256").update(verifier).digest("base64url"),
    state: randomBytes(16).toString("base64url"),
    redirect_uri: "velorn://auth/callback",
    provider: "passkey",
  });
  return { verifier, query };
}

/** What the user proved to the authenticator, and whether that is enough for a passkey. */
const USER_FLAG_CASES = [
  { proof: "nothing", userFlags: USER_FLAGS.none, accepted: false },
  { proof: "presence only", userFlags: USER_FLAGS.present, accepted: false },
  { proof: "verification without presence", userFlags: USER_FLAGS.verified, accepted: false },
  { proof: "presence and verification", userFlags: USER_FLAGS.presentAndVerified, accepted: true },
];

describe("adding passkeys", () => {
  it("registers, lists, renames and removes a passkey", async () => {
    const account = await signUp(server.origin);
    const authenticator = new SoftwareAuthenticator(passkeyOrigin);
    const added = PasskeyDto.parse((await registerPasskey(account, authenticator, "  Work laptop ")).body);
    expect(added).toMatchObject({ name: "Work laptop", deviceType: "multiDevice", backedUp: true, lastUsedAt: null });
    expect((await call(server.origin, "GET", "/v1/me", { token: account.accessToken })).body.mfa.passkeyCount).toBe(1);
    expect(errorOf(await registerPasskey(account, authenticator))).toMatchObject({ status: 409, code: "CONFLICT" });

    const renamed = await call(server.origin, "PATCH", `/v1/me/passkeys/${added.id}`, { token: account.accessToken, body: { name: "Old laptop" } });
    expect(renamed.body.name).toBe("Old laptop");
    const stranger = await signUp(server.origin);
    expect(errorOf(await call(server.origin, "DELETE", `/v1/me/passkeys/${added.id}`, { token: stranger.accessToken })).status).toBe(404);
    expect((await call(server.origin, "DELETE", `/v1/me/passkeys/${added.id}`, { token: account.accessToken })).status).toBe(204);
    expect(PasskeyListResponse.parse((await call(server.origin, "GET", "/v1/me/passkeys", { token: account.accessToken })).body).passkeys).toEqual([]);
  });

  it.each([
    ["the server's address instead of its name", { origin: "http://127.0.0.1:4000" }],
    ["a sign-in answer", { type: "webauthn.get" }],
  ])("refuses a registration made for %s", async (_case, overrides) => {
    const account = await signUp(server.origin);
    const token = account.accessToken;
    const options = PasskeyOptionsResponse.parse((await call(server.origin, "POST", "/v1/me/passkeys/register/options", { token })).body);
    const response = new SoftwareAuthenticator(passkeyOrigin).register(options.options as { challenge: string }, overrides);
    const reply = await call(server.origin, "POST", "/v1/me/passkeys/register/verify", { token, body: { challengeId: options.challengeId, name: "Key", response } });
    expect(errorOf(reply)).toMatchObject({ status: 400, code: "PASSKEY_INVALID" });
  });

  it.each(USER_FLAG_CASES)("asks the authenticator to verify the user; a registration proving $proof is accepted: $accepted", async ({ userFlags, accepted }) => {
    const account = await signUp(server.origin);
    const token = account.accessToken;
    const options = PasskeyOptionsResponse.parse((await call(server.origin, "POST", "/v1/me/passkeys/register/options", { token })).body);
    expect(options.options).toMatchObject({ authenticatorSelection: { userVerification: "required" } });
    const response = new SoftwareAuthenticator(passkeyOrigin).register(options.options as { challenge: string }, { userFlags });
    const reply = await call(server.origin, "POST", "/v1/me/passkeys/register/verify", { token, body: { challengeId: options.challengeId, name: "Key", response } });
    expect(reply.status === 200 ? "registered" : errorOf(reply).code).toBe(accepted ? "registered" : "PASSKEY_INVALID");
  });
});

describe("the browser session of a hand-off", () => {
  it("reaches the passkey registration and nothing else", async () => {
    const account = await signUp(server.origin);
    const handoff = await call(server.origin, "POST", "/v1/auth/web-handoff", { token: account.accessToken });
    const token = (await call(server.origin, "POST", "/v1/auth/web-handoff/exchange", { body: { code: handoff.body.code } })).body.accessToken as string;
    const workspaceId = await createWorkspace(server.origin, account);
    const refused = { status: 403, code: "FORBIDDEN", details: { reason: "handoff_session" } };
    const desktopSession = (await call(server.origin, "GET", "/v1/me/sessions", { token: account.accessToken })).body.sessions[0].id as string;
    const attempts: [string, string, unknown?][] = [
      ["GET", "/v1/me"],
      ["DELETE", `/v1/me/sessions/${desktopSession}`],
      ["POST", "/v1/me/sessions/revoke-others", {}],
      ["POST", "/v1/auth/web-handoff", {}],
      ["POST", "/v1/auth/logout", {}],
      ["DELETE", `/v1/workspaces/${workspaceId}`],
    ];
    for (const [method, path, body] of attempts) {
      expect(errorOf(await call(server.origin, method, path, { token, body })), `${method} ${path}`).toEqual(refused);
    }
    // The desktop session and the workspace are still there.
    expect((await call(server.origin, "GET", `/v1/workspaces/${workspaceId}`, { token: account.accessToken })).status).toBe(200);
    expect((await call(server.origin, "POST", "/v1/me/passkeys/register/options", { token })).status).toBe(200);
  });
});

describe("signing in with a passkey", () => {
  it("accepts a fresh signed answer once and refuses replays, clones and forgeries", async () => {
    const account = await signUp(server.origin);
    const authenticator = new SoftwareAuthenticator(passkeyOrigin);
    await registerPasskey(account, authenticator);
    const verify = (challengeId: string, response: unknown) =>
      call(server.origin, "POST", "/v1/auth/passkeys/login/verify", { body: { challengeId, response, device: deviceInfo() } });

    const options = await loginOptions(account.email);
    expect(options.options.allowCredentials).toEqual([{ type: "public-key", id: authenticator.credentialId.toString("base64url") }]);
    const answer = authenticator.assert(options.options as { challenge: string });
    expect(SignInResponse.parse((await verify(options.challengeId, answer)).body).user.id).toBe(account.userId);
    expect(errorOf(await verify(options.challengeId, answer)).code).toBe("PASSKEY_INVALID");

    const cloned = await loginOptions();
    expect(errorOf(await verify(cloned.challengeId, authenticator.assert(cloned.options as { challenge: string }, { advanceCounter: false }))).code).toBe("PASSKEY_INVALID");

    const forged = await loginOptions();
    const forgedAnswer = authenticator.assert(forged.options as { challenge: string });
    forgedAnswer.response.signature = randomBytes(70).toString("base64url");
    expect(errorOf(await verify(forged.challengeId, forgedAnswer)).code).toBe("PASSKEY_INVALID");

    const stranger = await loginOptions();
    const unknownKey = new SoftwareAuthenticator(passkeyOrigin).assert(stranger.options as { challenge: string });
    expect(errorOf(await verify(stranger.challengeId, unknownKey)).code).toBe("PASSKEY_INVALID");

    const passkeys = await call(server.origin, "GET", "/v1/me/passkeys", { token: account.accessToken });
    expect(passkeys.body.passkeys[0].lastUsedAt).not.toBeNull();
  });

  it("finishes a browser sign-in with a passkey through the app's callback", async () => {
    const account = await signUp(server.origin);
    const authenticator = new SoftwareAuthenticator(passkeyOrigin);
    await registerPasskey(account, authenticator);
    const { verifier, query } = browserSignIn();
    const byAddress = await getWithHost(server.origin, `/auth/login?${query}`, `127.0.0.1:${server.port}`);
    expect(byAddress).toMatchObject({ status: 302, location: `${passkeyOrigin}/auth/login?${query}` });
    const page = await getWithHost(server.origin, `/auth/login?${query}`, `localhost:${server.port}`);
    expect(page.status).toBe(200);
    expect(page.body).toContain('id="passkey-sign-in"');

    const options = await loginOptions();
    const reply = await call(server.origin, "POST", "/auth/login/passkey", {
      body: { challengeId: options.challengeId, response: authenticator.assert(options.options as { challenge: string }), ...Object.fromEntries(query) },
    });
    const callback = new URL(reply.body.redirectTo);
    expect(callback.searchParams.get("state")).toBe(query.get("state"));
    const exchanged = await call(server.origin, "POST", "/v1/auth/token", { body: { code: callback.searchParams.get("code"), codeVerifier: verifier, device: deviceInfo() } });
    expect(SignInResponse.parse(exchanged.body).user.id).toBe(account.userId);
  });

  describe("for an account with two-factor on", () => {
    let account: TestAccount;
    let authenticator: SoftwareAuthenticator;
    const paths: [string, (challengeId: string, response: unknown) => Promise<Reply>][] = [
      ["the sign-in API", (challengeId, response) => call(server.origin, "POST", "/v1/auth/passkeys/login/verify", { body: { challengeId, response, device: deviceInfo() } })],
      ["the browser sign-in page", (challengeId, response) => call(server.origin, "POST", "/auth/login/passkey", { body: { challengeId, response, ...Object.fromEntries(browserSignIn().query) } })],
    ];

    beforeAll(async () => {
      account = await signUp(server.origin);
      await turnOnTwoFactor(server.origin, account);
      authenticator = new SoftwareAuthenticator(passkeyOrigin);
      expect((await registerPasskey(account, authenticator)).status).toBe(200);
    });

    it.each(paths.flatMap(([path, send]) => USER_FLAG_CASES.map((flagCase) => ({ path, send, ...flagCase }))))(
      "through $path, an answer proving $proof signs in: $accepted",
      async ({ send, userFlags, accepted }) => {
        const options = await loginOptions(account.email);
        expect(options.options.userVerification).toBe("required");
        const reply = await send(options.challengeId, authenticator.assert(options.options as { challenge: string }, { userFlags }));
        expect(reply.status === 200 ? "signed in" : errorOf(reply).code).toBe(accepted ? "signed in" : "PASSKEY_INVALID");
      },
    );
  });

  it("serves the add-passkey page under the loopback host's name only", async () => {
    const byAddress = await getWithHost(server.origin, "/auth/passkeys/new?handoff=abc", `127.0.0.1:${server.port}`);
    expect(byAddress).toMatchObject({ status: 302, location: `${passkeyOrigin}/auth/passkeys/new?handoff=abc` });
    const page = await getWithHost(server.origin, "/auth/passkeys/new?handoff=abc", `localhost:${server.port}`);
    expect(page.body).toContain('<script src="/auth/assets/passkeys.js"></script>');
    const script = await fetch(`${server.origin}/auth/assets/passkeys.js`);
    expect(script.headers.get("content-type")).toContain("text/javascript");
    expect(await script.text()).toContain("/v1/me/passkeys/register/verify");
  });
});
