import type { AuthTokens } from "@velorn/shared";

/** How the API client reads and keeps the session's tokens; the page gives it one at start. */
export interface TokenStore {
  /** The access token, or null, at once. */
  getAccess(): string | null;
  getRefresh(): Promise<string | null>;
  setTokens(tokens: AuthTokens): Promise<void>;
  clear(): Promise<void>;
}
