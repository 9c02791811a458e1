import { pkceChallenge } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { sampleUser } from "../test/sample-user";
import { errorReply, jsonReply, tokenPair } from "../test/scripted-http";
import { startScriptedPage } from "../test/scripted-page";
import { authStore, initialAuthState } from "./auth-store";
import {
  AUTH_CALLBACK_URL,
  BROWSER_SIGN_IN_TIME_LIMIT_MS,
  cancelBrowserSignIn,
  handleAuthCallback,
  startBrowserSignIn,
} from "./browser-sign-in";
import { browserSignInStore } from "./sign-in-stores";

const TOKEN = "POST /v1/auth/token";
const STARTED_AT = 1_800_000_000_000;

beforeAll(readyCrypto);

beforeEach(() => {
  authStore.setState(initialAuthState());
  cancelBrowserSignIn();
});

/** A page whose browser records what it was asked to open and whose window records being shown. */
function browserPage() {
  const opened: string[] = [];
  let shown = 0;
  const page = startScriptedPage({
    refresh: false,
    bridge: {
      browser: { open: async (url: string) => void opened.push(url) },
      window: { showMain: async () => void (shown += 1) },
    },
  });
  return { ...page, opened, shown: () => shown };
}

async function started(method: "google" | "github" | "passkey" = "github") {
  const page = browserPage();
  await startBrowserSignIn(method, STARTED_AT);
  const pending = browserSignInStore.getState().pending!;
  const callback = (query: Record<string, string>) => `${AUTH_CALLBACK_URL}?${new URLSearchParams(query)}`;
  return { page, pending, callback };
}

describe("starting a browser sign-in", () => {
  it("opens the server's sign-in page with the challenge of a fresh verifier and state", async () => {
    const { page, pending } = await started("passkey");
    expect(pending.verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(pending.state).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(page.opened).toEqual([pending.url]);
    const url = new URL(pending.url);
    expect(`${url.origin}${url.pathname}`).toBe(new URL("/auth/login", API_BASE_URL).toString());
    expect([...url.searchParams]).toEqual([
      ["client", "desktop"],
      ["code_challenge", pkceChallenge(pending.verifier)],
      ["state", pending.state],
      ["redirect_uri", "velorn://auth/callback"],
      ["provider", "passkey"],
    ]);
  });

  it("makes new values every time", async () => {
    const first = (await started()).pending;
    const second = (await started()).pending;
    expect(second.verifier).not.toBe(first.verifier);
    expect(second.state).not.toBe(first.state);
  });
});

describe("the callback", () => {
  // Links that are not for the sign-in waiting here change nothing and send nothing.
  it.each([
    { name: "another scheme", link: (state: string) => `https://auth/callback?code=abcdefghijklmnop&state=${state}` },
    { name: "another path", link: (state: string) => `velorn://auth/other?code=abcdefghijklmnop&state=${state}` },
    { name: "text that is no URL", link: () => "not a link" },
    { name: "a wrong state", link: () => "velorn://auth/callback?code=abcdefghijklmnop&state=someone-else" },
    { name: "no state", link: () => "velorn://auth/callback?code=abcdefghijklmnop" },
    { name: "no code", link: (state: string) => `velorn://auth/callback?state=${state}` },
    { name: "an empty code", link: (state: string) => `velorn://auth/callback?code=&state=${state}` },
  ])("ignores a link with $name", async ({ link }) => {
    const { page, pending } = await started();
    expect(await handleAuthCallback(link(pending.state), STARTED_AT + 1000)).toBe(false);
    expect(browserSignInStore.getState()).toEqual({ pending, completing: false, error: null });
    expect(page.http.calls).toEqual([]);
  });

  it("ignores a callback when no sign-in is waiting", async () => {
    const page = browserPage();
    expect(await handleAuthCallback("velorn://auth/callback?code=abcdefghijklmnop&state=s", STARTED_AT)).toBe(false);
    expect(page.http.calls).toEqual([]);
  });

  it("completes the sign-in with the verifier, once, and shows the window", async () => {
    const { page, pending, callback } = await started();
    const user = sampleUser();
    page.http.on(TOKEN, jsonReply(200, { user, tokens: tokenPair("b", Date.now()) }));
    const link = callback({ code: "code-from-the-page", state: pending.state });
    const [first, second] = await Promise.all([handleAuthCallback(link, STARTED_AT + 5000), handleAuthCallback(link, STARTED_AT + 5000)]);
    // The same link delivered twice: the second arrives while the first completes.
    expect([first, second]).toEqual([true, false]);
    expect(page.http.callsTo(TOKEN).map((call) => call.body)).toEqual([
      expect.objectContaining({ code: "code-from-the-page", codeVerifier: pending.verifier }),
    ]);
    expect(authStore.getState()).toMatchObject({ status: "signedIn", user });
    expect(browserSignInStore.getState()).toEqual({ pending: null, completing: false, error: null });
    expect(page.shown()).toBe(1);
    // Delivered again later: nothing is waiting any more.
    expect(await handleAuthCallback(link, STARTED_AT + 6000)).toBe(false);
  });

  it.each([
    { wait: BROWSER_SIGN_IN_TIME_LIMIT_MS, completes: true },
    { wait: BROWSER_SIGN_IN_TIME_LIMIT_MS + 1, completes: false },
  ])("after $wait ms completes: $completes", async ({ wait, completes }) => {
    const { page, pending, callback } = await started();
    page.http.on(TOKEN, jsonReply(200, { user: sampleUser(), tokens: tokenPair("b", Date.now()) }));
    expect(await handleAuthCallback(callback({ code: "code-from-the-page", state: pending.state }), STARTED_AT + wait)).toBe(completes);
    // A late callback ends the waiting sign-in without a message.
    expect(browserSignInStore.getState()).toEqual({ pending: null, completing: false, error: null });
    expect(page.http.count(TOKEN)).toBe(completes ? 1 : 0);
  });

  it("keeps the failure of the exchange and ends the waiting sign-in", async () => {
    const { page, pending, callback } = await started();
    page.http.on(TOKEN, errorReply(400, "INVALID_CODE"));
    expect(await handleAuthCallback(callback({ code: "code-from-the-page", state: pending.state }), STARTED_AT)).toBe(false);
    const state = browserSignInStore.getState();
    expect(state.pending).toBeNull();
    expect(state.completing).toBe(false);
    expect(state.error).toMatchObject({ status: 400, code: "INVALID_CODE" });
    expect(authStore.getState().status).toBe("booting");
  });
});
