import { base64Codec, cryptoLib } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { waitFor } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { REFRESH_TOKEN_KEY } from "../account/desktop-token-store";
import { isUnlocked, privateKeyEntry, setUnlockedIdentity } from "../crypto/unlocked-identity";
import { setThemePreference, themePreferenceStore } from "../settings/theme";
import { sampleUser } from "../test/sample-user";
import { errorReply, jsonReply, noReply, tokenPair, type Answer } from "../test/scripted-http";
import { startScriptedPage } from "../test/scripted-page";
import { authStore, initialAuthState } from "./auth-store";
import { forgetPendingPassword, pendingPassword, rememberPendingPassword } from "./pending-password";
import { endSession } from "./session-end";
import { completeSignup, reconnectSession, signInWithPassword, signOut, verifyMfa } from "./session-operations";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { browserSignInStore, mfaChallengeStore } from "./sign-in-stores";
import { LAST_USER_KEY, userCache } from "../api/user-cache";
import { isUnreadableReply } from "../api/server-faults";

const REFRESH = "POST /v1/auth/refresh";
const ME = "GET /v1/me";
const user = sampleUser();
const renewed: Answer = jsonReply(200, { tokens: tokenPair("new", Date.now()) });
const signedIn: Answer = jsonReply(200, { user, tokens: tokenPair("signin", Date.now()) });

beforeAll(readyCrypto);

beforeEach(() => {
  authStore.setState(initialAuthState());
  mfaChallengeStore.setState({ challenge: null });
  forgetPendingPassword();
  localStorage.clear();
});

/** A page signed in with the user's key unlocked and some sign-in state lying about. */
function signedInPage() {
  const page = startScriptedPage({ secrets: { [privateKeyEntry(user.id)]: "stored-key" } });
  const privateKey = cryptoLib().randombytes_buf(32);
  setUnlockedIdentity({ userId: user.id, publicKey: base64Codec.encode(new Uint8Array(32)), privateKey });
  authStore.setState({ status: "signedIn", user, encryption: "unlocked", accessToken: "access" });
  localStorage.setItem(LAST_USER_KEY, user.id);
  rememberPendingPassword("typed-password-1");
  mfaChallengeStore.setState({ challenge: { challenge: { mfaRequired: true, mfaToken: "m", methods: ["totp"] }, email: "a@b.co" } });
  browserSignInStore.setState({ pending: { method: "github", verifier: "v", state: "s", url: "u", startedAt: 0 }, completing: false, error: null });
  let resets = 0;
  registerSignOutReset("session test", () => {
    resets += 1;
  });
  return { ...page, privateKey, resets: () => resets };
}

describe("ending a session", () => {
  // Whoever ends it, nothing of this user may stay in the page for the next one.
  it.each([
    ["signing out", () => signOut()],
    ["the server ending it", async () => endSession()],
  ])("%s disposes the keys, the kept password, the sign-in flows and every registered reset", async (_how, end) => {
    const page = signedInPage();
    page.http.on("POST /v1/auth/logout", noReply);
    await end();
    expect(page.resets()).toBe(1);
    expect(isUnlocked()).toBe(false);
    expect(page.privateKey.every((byte) => byte === 0)).toBe(true);
    expect(pendingPassword()).toBeNull();
    expect(mfaChallengeStore.getState().challenge).toBeNull();
    expect(browserSignInStore.getState()).toEqual({ pending: null, completing: false, error: null });
    expect(authStore.getState()).toMatchObject({ status: "signedOut", user: null, encryption: null, accessToken: null, offline: false });
  });

  it("signs out on this device even when the server cannot be told, forgetting the stored session and key", async () => {
    const page = signedInPage();
    page.http.on("POST /v1/auth/logout", noReply);
    await signOut();
    expect(page.http.count("POST /v1/auth/logout")).toBe(1);
    expect(page.secureStore.values.has(REFRESH_TOKEN_KEY)).toBe(false);
    expect(page.secureStore.values.has(privateKeyEntry(user.id))).toBe(false);
    expect(localStorage.getItem(LAST_USER_KEY)).toBeNull();
    expect(authStore.getState()).toEqual({ ...initialAuthState(), status: "signedOut" });
  });
});

describe("returning from offline mode", () => {
  // Not reaching the server, or a server that fails or is busy, never ends a session.
  it.each([
    ["the server cannot be reached", "offline", { [REFRESH]: noReply }],
    ["the renewal gets 503", "offline", { [REFRESH]: errorReply(503, "SERVER_ERROR") }],
    ["the renewal gets 429", "offline", { [REFRESH]: errorReply(429, "RATE_LIMITED") }],
    ["the user fetch gets 500", "offline", { [REFRESH]: renewed, [ME]: errorReply(500, "SERVER_ERROR") }],
    ["the renewal is refused", "ended", { [REFRESH]: errorReply(401, "INVALID_REFRESH_TOKEN") }],
    ["the user fetch is refused", "ended", { [REFRESH]: renewed, [ME]: errorReply(403, "FORBIDDEN") }],
    ["the server answers", "online", { [REFRESH]: renewed, [ME]: jsonReply(200, { ...user, firstName: "Augusta" }) }],
  ])("when %s the client is %s", async (_case, outcome, routes) => {
    const page = startScriptedPage();
    for (const [route, answer] of Object.entries(routes)) page.http.on(route, answer);
    authStore.setState({ status: "signedIn", user, encryption: "unlocked", offline: true });
    await reconnectSession();
    const state = authStore.getState();
    if (outcome === "offline") {
      expect(state).toMatchObject({ status: "signedIn", offline: true, sessionEnded: false, user });
      expect(page.secureStore.values.has(REFRESH_TOKEN_KEY)).toBe(true);
    } else if (outcome === "ended") {
      expect(state).toMatchObject({ status: "signedOut", offline: false, sessionEnded: true, user: null });
      expect(page.secureStore.values.has(REFRESH_TOKEN_KEY)).toBe(false);
    } else {
      expect(state).toMatchObject({ status: "signedIn", offline: false, sessionEnded: false, user: { firstName: "Augusta" } });
      expect((await userCache.lastUser())?.firstName).toBe("Augusta");
    }
  });

  it("does nothing while online", async () => {
    const page = startScriptedPage();
    authStore.setState({ status: "signedIn", user, offline: false });
    await reconnectSession();
    expect(page.http.calls).toEqual([]);
  });
});

describe("signing in with a password", () => {
  it("holds the second-factor challenge, keeps it after a wrong code, and completes with the right one", async () => {
    const page = startScriptedPage({ refresh: false });
    page.http.on("POST /v1/auth/login", jsonReply(200, { mfaRequired: true, mfaToken: "mfa-1", methods: ["totp", "email"] }));
    const challenge = await signInWithPassword(" ada@example.com ", "Password123");
    expect(challenge?.mfaToken).toBe("mfa-1");
    expect(mfaChallengeStore.getState().challenge?.email).toBe("ada@example.com");
    expect(pendingPassword()).toBe("Password123");

    page.http.on("POST /v1/auth/mfa/verify", errorReply(401, "MFA_INVALID"), signedIn);
    await expect(verifyMfa("totp", "000000")).rejects.toMatchObject({ code: "MFA_INVALID" });
    expect(mfaChallengeStore.getState().challenge?.challenge.mfaToken).toBe("mfa-1");

    await verifyMfa("totp", "123456");
    expect(page.http.callsTo("POST /v1/auth/mfa/verify")[1]!.body).toMatchObject({ method: "totp", code: "123456", mfaToken: "mfa-1" });
    expect(mfaChallengeStore.getState().challenge).toBeNull();
    expect(authStore.getState()).toMatchObject({ status: "signedIn", user, encryption: "needsSetup" });
    // Still needed: the passphrase about to be chosen must differ from it.
    expect(pendingPassword()).toBe("Password123");
  });

  // The reply's records load with the first exchange, after the screen: a lying server is still refused.
  it.each([
    ["no tokens", { user }],
    ["an access token that is no text", { user, tokens: { ...tokenPair("t", Date.now()), accessToken: 7 } }],
    ["a user without an id", { user: { ...user, id: undefined }, tokens: tokenPair("t", Date.now()) }],
    ["a challenge with a method never offered", { mfaRequired: true, mfaToken: "m", methods: ["carrier-pigeon"] }],
    ["a list", [user]],
  ])("refuses a sign-in reply with %s, keeping nothing of it", async (_case, body) => {
    const page = startScriptedPage({ refresh: false });
    authStore.setState({ status: "signedOut" });
    page.http.on("POST /v1/auth/login", jsonReply(200, body));
    const failure = await signInWithPassword("ada@example.com", "Password123").catch((error: unknown) => error);
    expect(isUnreadableReply(failure)).toBe(true);
    expect(authStore.getState()).toMatchObject({ status: "signedOut", user: null, accessToken: null });
    expect(mfaChallengeStore.getState().challenge).toBeNull();
    expect(page.secureStore.values.has(REFRESH_TOKEN_KEY)).toBe(false);
  });

  it("refuses a code when no sign-in waits for one", async () => {
    startScriptedPage();
    await expect(verifyMfa("totp", "123456")).rejects.toThrow("No sign-in waiting for a code");
  });

  it("forgets the password at once when the account's encryption is already set up", async () => {
    const page = startScriptedPage({ refresh: false });
    page.http.on("POST /v1/auth/login", jsonReply(200, { user: { ...user, encryptionSetUp: true }, tokens: tokenPair("t", Date.now()) }));
    // Sign-in said why the last session ended; the new one has nothing to say.
    authStore.setState({ status: "signedOut", sessionEnded: true });
    expect(await signInWithPassword("ada@example.com", "Password123")).toBeNull();
    expect(authStore.getState()).toMatchObject({ status: "signedIn", encryption: "locked", sessionEnded: false });
    expect(pendingPassword()).toBeNull();
  });
});

describe("completing sign-up", () => {
  it.each([
    ["sends the password kept from the sign-up request", "Password123", { password: "Password123" }],
    ["sends no password when none is kept", null, {}],
  ])("%s", async (_case, kept, expected) => {
    const page = startScriptedPage({ refresh: false });
    page.http.on("POST /v1/auth/signup/verify", signedIn);
    if (kept) rememberPendingPassword(kept);
    await completeSignup("ada@example.com", "123456");
    const body = page.http.callsTo("POST /v1/auth/signup/verify")[0]!.body as Record<string, unknown>;
    expect(body).toMatchObject({ email: "ada@example.com", code: "123456", ...expected });
    if (!kept) expect(body).not.toHaveProperty("password");
    expect(authStore.getState().status).toBe("signedIn");
  });

  // The server starts a new account on a theme of its own; the user saw the device's until now.
  it.each([
    ["the device's default theme", null, "dark"],
    ["the theme chosen on the device", "light", "light"],
  ] as const)("keeps %s for the new account and saves it to the account", async (_case, stored, kept) => {
    const page = startScriptedPage({ refresh: false });
    if (stored) setThemePreference(stored);
    else themePreferenceStore.setState({ preference: "dark" });
    page.http.on("POST /v1/auth/signup/verify", jsonReply(200, { user: { ...user, preferences: { theme: "system" } }, tokens: tokenPair("signup", Date.now()) }));
    page.http.on("PATCH /v1/me", jsonReply(200, { ...user, preferences: { theme: kept } }));
    await completeSignup("ada@example.com", "123456");
    expect(document.documentElement.getAttribute("data-theme")).toBe(kept);
    expect(themePreferenceStore.getState().preference).toBe(kept);
    await waitFor(() => expect(page.http.callsTo("PATCH /v1/me").map((call) => call.body)).toEqual([{ preferences: { theme: kept } }]));
    await waitFor(() => expect(authStore.getState().user?.preferences.theme).toBe(kept));
  });
});
