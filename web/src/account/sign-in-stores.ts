import type { MfaChallengeResponse } from "@velorn/shared";
import { createStore } from "zustand/vanilla";

export interface HeldMfaChallenge {
  challenge: MfaChallengeResponse;
  /** The e-mail as typed, trimmed. */
  email: string;
}

/** The second-factor challenge of a password sign-in waiting for its code. */
export const mfaChallengeStore = createStore<{ challenge: HeldMfaChallenge | null }>(() => ({ challenge: null }));

export type BrowserSignInMethod = "google" | "github" | "passkey";

export interface PendingBrowserSignIn {
  method: BrowserSignInMethod;
  verifier: string;
  state: string;
  /** The page opened in the browser. */
  url: string;
  /** Milliseconds since the epoch. */
  startedAt: number;
}

export interface BrowserSignInState {
  pending: PendingBrowserSignIn | null;
  completing: boolean;
  /** The failure of the last exchange. */
  error: unknown;
}

export const browserSignInStore = createStore<BrowserSignInState>(() => ({ pending: null, completing: false, error: null }));
