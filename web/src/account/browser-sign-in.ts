import { pkceChallenge, randomUrlText } from "@velorn/shared";
import { getServices } from "../api/services";
import { startLoadingCrypto } from "../crypto/start-crypto";
import { completeSignIn } from "./session-operations";
import { browserSignInStore, type BrowserSignInMethod } from "./sign-in-stores";

export const AUTH_CALLBACK_URL = "velorn://auth/callback";
export const BROWSER_SIGN_IN_TIME_LIMIT_MS = 600_000;
const VERIFIER_BYTES = 32;
const STATE_BYTES = 16;

/** The sign-in page of the server's origin for this method, carrying the challenge and the state. */
export function browserSignInUrl(method: BrowserSignInMethod, challenge: string, state: string): string {
  const query = new URLSearchParams({
    client: "desktop",
    code_challenge: challenge,
    state,
    redirect_uri: AUTH_CALLBACK_URL,
    provider: method,
  });
  return `${new URL("/auth/login", API_BASE_URL).toString()}?${query.toString()}`;
}

/** Opens the sign-in page in the system browser; a failure to open reaches the caller. */
export async function startBrowserSignIn(method: BrowserSignInMethod, now = Date.now()): Promise<void> {
  const verifier = randomUrlText(VERIFIER_BYTES);
  const state = randomUrlText(STATE_BYTES);
  const url = browserSignInUrl(method, pkceChallenge(verifier), state);
  browserSignInStore.setState({ pending: { method, verifier, state, url, startedAt: now }, completing: false, error: null });
  await getServices().bridge.browser.open(url);
}

export async function reopenBrowserSignIn(): Promise<void> {
  const pending = browserSignInStore.getState().pending;
  if (pending) await getServices().bridge.browser.open(pending.url);
}

export function cancelBrowserSignIn(): void {
  browserSignInStore.setState({ pending: null, completing: false, error: null });
}

export function isAuthCallbackUrl(url: URL): boolean {
  return url.protocol === "velorn:" && `${url.host}${url.pathname}` === "auth/callback";
}

function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/**
 * Finishes a browser sign-in from its callback link; true when a sign-in completed. A link that is not
 * for the sign-in waiting here (none waiting, one already completing, no code, another state) changes
 * nothing; one that comes too late ends the waiting sign-in.
 */
export async function handleAuthCallback(link: string, now = Date.now()): Promise<boolean> {
  const url = parseUrl(link);
  if (!url || !isAuthCallbackUrl(url)) return false;
  const code = url.searchParams.get("code");
  const state = url.searchParams.get("state");
  const { pending, completing } = browserSignInStore.getState();
  if (!pending || completing || !code || state !== pending.state) return false;
  if (now - pending.startedAt > BROWSER_SIGN_IN_TIME_LIMIT_MS) {
    cancelBrowserSignIn();
    return false;
  }
  browserSignInStore.setState({ completing: true, error: null });
  const { api, bridge, deviceInfo } = getServices();
  startLoadingCrypto();
  try {
    const reply = await api.auth.token({ code, codeVerifier: pending.verifier, device: await deviceInfo() });
    await completeSignIn(reply);
  } catch (error) {
    browserSignInStore.setState({ pending: null, completing: false, error });
    return false;
  }
  browserSignInStore.setState({ pending: null, completing: false });
  await bridge.window.showMain().catch(() => undefined);
  return true;
}
