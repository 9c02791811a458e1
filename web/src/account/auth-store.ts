import { createStore } from "zustand/vanilla";

export type SessionStatus = "booting" | "signedOut" | "signedIn";
export type EncryptionState = "needsSetup" | "locked" | "unlocked";

/** The session as the route guards and the application root see it. */
export interface AuthState {
  status: SessionStatus;
  encryption: EncryptionState | null;
  sessionEnded: boolean;
}

export const authStore = createStore<AuthState>(() => ({
  status: "booting",
  encryption: null,
  sessionEnded: false,
}));
