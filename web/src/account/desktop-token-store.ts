import type { TokenStore } from "../api/token-store";
import type { PlatformBridge } from "../platform/platform-bridge";
import { authStore } from "./auth-store";

export const REFRESH_TOKEN_KEY = "vn.refreshToken";

/** Where the access token is held; the session state by default, so that it never reaches the disk. */
export interface AccessTokenHolder {
  get(): string | null;
  set(token: string | null): void;
}

const sessionAccessToken: AccessTokenHolder = {
  get: () => authStore.getState().accessToken,
  set: (accessToken) => authStore.setState({ accessToken }),
};

/**
 * The access token in memory, the refresh token in the secure store with a copy in memory once read.
 * The secure store's failures are swallowed: an unreadable token counts as none, and a token that
 * could not be written or deleted must not fail the sign-in or sign-out that changed it.
 */
export function createDesktopTokenStore(
  secureStore: PlatformBridge["secureStore"],
  access: AccessTokenHolder = sessionAccessToken,
): TokenStore {
  // Only a token actually found is kept: a missing one is looked up again on the next call.
  let refresh: string | null = null;
  // Bumped by every change, so that a read that was slower than a change cannot undo it.
  let changes = 0;
  // Callers that ask while the store is being read share that read: each read is a Secret Service
  // round trip, and start-up has several callers asking at once.
  let reading: Promise<string | null> | null = null;

  async function readStored(): Promise<string | null> {
    const changesBefore = changes;
    let stored: string | null;
    try {
      stored = await secureStore.get(REFRESH_TOKEN_KEY);
    } catch {
      stored = null;
    }
    if (changes === changesBefore && stored) refresh = stored;
    return refresh;
  }

  return {
    getAccess: () => access.get(),
    async getRefresh() {
      if (refresh !== null) return refresh;
      reading ??= readStored().finally(() => {
        reading = null;
      });
      return reading;
    },
    async setTokens(tokens) {
      changes += 1;
      access.set(tokens.accessToken);
      refresh = tokens.refreshToken;
      await secureStore.set(REFRESH_TOKEN_KEY, tokens.refreshToken).catch(() => undefined);
    },
    async clear() {
      changes += 1;
      access.set(null);
      refresh = null;
      await secureStore.delete(REFRESH_TOKEN_KEY).catch(() => undefined);
    },
  };
}
