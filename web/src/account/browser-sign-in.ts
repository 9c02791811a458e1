import { cryptoLib } from "@velorn/shared";
import { getServices } from "../api/services";
import { completeSignIn } from "./session-operations";
import { browserSignInStore, type BrowserSignInMethod } from "./sign-in-stores";

export const AUTH_CALLBACK_URL = "velorn://auth/callback";
export const BROWSER_SIGN_IN_TIME_LIMIT_MS = 600_000;
const VERIFIER_BYTES = 32;
const STATE_BYTES = 16;

/** Standard base64 made safe for URLs, without padding. */
export function base64Url(bytes: Uint8Array): string {
  const lib = cryptoLib();
  return lib.to_base64(bytes, lib.base64_variants.ORIGINAL).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** The S256 challenge of a PKCE verifier (the library hashes a text as its UTF-8 bytes). */
export function pkceChallenge(verifier: string): string {
  return base64Url(cryptoLib().crypto_hash_sha256(verifier));
}

function randomBase64Url(length: number): string {
  return base64Url(cryptoLib().randombytes_buf(length));
}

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
  const verifier = randomBase64Url(VERIFIER_BYTES);
  const state = randomBase64Url(STATE_BYTES);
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
