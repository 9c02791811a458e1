import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { AccessTokenResponse, SessionListResponse, SignInResponse } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { deviceInfo, signUp, type TestAccount } from "./support/accounts";
import { call, errorOf } from "./support/http";
import { startTestServer, useTestServer } from "./support/server";

const server = useTestServer();

function pkce() {
  const verifier = randomBytes(32).toString("base64url");
  return { verifier, challenge: createHash("sha256").update(verifier).digest("base64url") };
}

function loginQuery(challenge: string, state: string, redirectUri = "velorn://auth/callback") {
  return new URLSearchParams({ client: "desktop", code_challenge: challenge, state, redirect_uri: redirectUri, provider: "google" });
}

async function submitLogin(query: URLSearchParams, fields: Record<string, string>) {
  return fetch(`${server.origin}/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ ...Object.fromEntries(query), ...fields }),
    redirect: "manual",
  });
}

/** Signs in on the page and gives the code the page hands back to the app. */
async function browserCode(account: TestAccount, challenge: string, state: string): Promise<string> {
  const reply = await submitLogin(loginQuery(challenge, state), { email: account.email, password: account.password });
  expect(reply.status).toBe(303);
  const callback = new URL(reply.headers.get("location")!);
  expect(`${callback.protocol}//${callback.host}${callback.pathname}`).toBe("velorn://auth/callback");
  expect(callback.searchParams.get("state")).toBe(state);
  return callback.searchParams.get("code")!;
}

describe("browser sign-in", () => {
  it("ends in the app's callback with a single-use code bound to the PKCE challenge", async () => {
    const account = await signUp(server.origin);
    const { verifier, challenge } = pkce();
    const state = randomBytes(16).toString("base64url");
    const page = await fetch(`${server.origin}/auth/login?${loginQuery(challenge, state)}`);
    expect(page.status).toBe(200);
    expect(await page.text()).toContain(`value="${state}"`);

    const wrong = await submitLogin(loginQuery(challenge, state), { email: account.email, password: "not the password 1" });
    expect(wrong.status).toBe(401);
    expect(await wrong.text()).toContain("Incorrect email or password.");

    const exchange = (code: string, codeVerifier: string) =>
      call(server.origin, "POST", "/v1/auth/token", { body: { code, codeVerifier, device: deviceInfo() } });
    const stolen = await browserCode(account, challenge, state);
    expect(errorOf(await exchange(stolen, pkce().verifier))).toMatchObject({ status: 400, code: "INVALID_GRANT" });
    expect(errorOf(await exchange(stolen, verifier)).code).toBe("INVALID_GRANT");

    const code = await browserCode(account, challenge, state);
    const signedIn = await exchange(code, verifier);
    expect(SignInResponse.parse(signedIn.body).user.id).toBe(account.userId);
    expect(errorOf(await exchange(code, verifier)).code).toBe("INVALID_GRANT");
  });

  it.each([
    ["another redirect address", loginQuery(pkce().challenge, "abcdefghijklmnopqrstuv", "https://attacker.example/callback")],
    ["a longer callback path", loginQuery(pkce().challenge, "abcdefghijklmnopqrstuv", "velorn://auth/callback/more")],
    ["a short state", loginQuery(pkce().challenge, "short")],
    ["a plain challenge", loginQuery("not-a-challenge", "abcdefghijklmnopqrstuv")],
  ])("refuses a sign-in link with %s and never redirects", async (_case, query) => {
    for (const reply of [await fetch(`${server.origin}/auth/login?${query}`, { redirect: "manual" }), await submitLogin(query, { email: "a@b.co", password: "x" })]) {
      expect(reply.status).toBe(400);
      expect(reply.headers.get("location")).toBeNull();
    }
  });

  it("asks accounts with two-factor for a code before handing one back", async () => {
    const account = await signUp(server.origin);
    await call(server.origin, "POST", "/v1/me/mfa/totp/setup", { token: account.accessToken });
    const totp = async () => (await call(server.origin, "GET", `/__test/totp?email=${encodeURIComponent(account.email)}`)).body.code as string;
    await call(server.origin, "POST", "/v1/me/mfa/totp/enable", { token: account.accessToken, body: { code: await totp() } });
    const query = loginQuery(pkce().challenge, randomBytes(16).toString("base64url"));
    const asked = await submitLogin(query, { email: account.email, password: account.password });
    expect(asked.status).toBe(200);
    expect(await asked.text()).toContain('name="code"');
    const done = await submitLogin(query, { email: account.email, password: account.password, code: await totp() });
    expect(done.status).toBe(303);
  });

  it("counts wrong second-factor codes sent to the app's sign-in against the page too", async () => {
    const account = await signUp(server.origin);
    await call(server.origin, "POST", "/v1/me/mfa/totp/setup", { token: account.accessToken });
    const totp = async () => (await call(server.origin, "GET", `/__test/totp?email=${encodeURIComponent(account.email)}`)).body.code as string;
    await call(server.origin, "POST", "/v1/me/mfa/totp/enable", { token: account.accessToken, body: { code: await totp() } });
    for (let round = 0; round < 2; round++) {
      const login = await call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password: account.password, device: account.device } });
      for (let i = 0; i < 5; i++) {
        const body = { method: "recovery_code", code: "aaaa-aaaa", mfaToken: login.body.mfaToken, device: account.device };
        expect(errorOf(await call(server.origin, "POST", "/v1/auth/mfa/verify", { body })).code).toBe("INVALID_CODE");
      }
    }
    const query = loginQuery(pkce().challenge, randomBytes(16).toString("base64url"));
    const refused = await submitLogin(query, { email: account.email, password: account.password, code: await totp() });
    expect(refused.status).toBe(429);
    expect(await refused.text()).toContain("Too many attempts");
  });
});

describe("web hand-off", () => {
  it("signs the browser in once as a web session", async () => {
    const account = await signUp(server.origin);
    const handoff = await call(server.origin, "POST", "/v1/auth/web-handoff", { token: account.accessToken });
    const exchange = () => call(server.origin, "POST", "/v1/auth/web-handoff/exchange", { body: { code: handoff.body.code } });
    const web = AccessTokenResponse.parse((await exchange()).body);
    // The browser session stands for the user on the passkey routes it exists for.
    const options = await call(server.origin, "POST", "/v1/me/passkeys/register/options", { token: web.accessToken });
    expect(options.body.options.user.id).toBe(Buffer.from(account.userId).toString("base64url"));
    expect(errorOf(await exchange()).code).toBe("INVALID_GRANT");
    const sessions = SessionListResponse.parse((await call(server.origin, "GET", "/v1/me/sessions", { token: account.accessToken })).body).sessions;
    expect(sessions.map((session) => [session.web, session.current])).toEqual(expect.arrayContaining([[false, true], [true, false]]));
  });
});

describe("other pages", () => {
  it("hands an OAuth 2.0 answer to the app and shows it escaped for pasting", async () => {
    const reply = await fetch(`${server.origin}/oauth2/callback?code=abc&state=%3Cscript%3E`);
    const html = await reply.text();
    expect(reply.status).toBe(200);
    expect(html).toContain('href="velorn://oauth2/callback?code=abc&#38;state=%3Cscript%3E"');
    expect(html).toContain("&#60;script&#62;");
    expect(html).not.toContain("<script>");
  });

  it("serves the update manifest only when one is configured", async () => {
    expect((await fetch(`${server.origin}/updates/latest.json`)).status).toBe(204);
    const directory = mkdtempSync(join(tmpdir(), "velorn-manifest-"));
    const manifestPath = join(directory, "latest.json");
    const manifest = { version: "0.12.0", notes: "", pub_date: "2026-12-01T00:00:00Z", platforms: {} };
    writeFileSync(manifestPath, JSON.stringify(manifest));
    const configured = await startTestServer({ updateManifestPath: manifestPath });
    try {
      const reply = await fetch(`${configured.origin}/updates/latest.json`);
      expect(await reply.json()).toEqual(manifest);
    } finally {
      await configured.close();
      rmSync(directory, { recursive: true, force: true });
    }
  });
});
