import type { UserDto } from "@velorn/shared";
import { createStore } from "zustand/vanilla";
import type { EncryptionState } from "../crypto/encryption-state";

export type SessionStatus = "booting" | "signedOut" | "signedIn";

/** The session as the route guards and the application root see it. */
export interface AuthState {
  status: SessionStatus;
  /** "network" when the start failed because the server could not be reached. */
  bootError: "network" | null;
  user: UserDto | null;
  encryption: EncryptionState | null;
  /** The access token lives only here, never on disk. */
  accessToken: string | null;
  sessionEnded: boolean;
  /** Signed in on cached data without a server session. */
  offline: boolean;
}

export function initialAuthState(): AuthState {
  return {
    status: "booting",
    bootError: null,
    user: null,
    encryption: null,
    accessToken: null,
    sessionEnded: false,
    offline: false,
  };
}

export const authStore = createStore<AuthState>(initialAuthState);
