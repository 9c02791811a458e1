import type { ReactNode } from "react";
import { Navigate, useLocation } from "react-router-dom";
import { useStore } from "zustand";
import { authStore } from "../account/auth-store";
import type { EncryptionState } from "../crypto/encryption-state";

// Guards answer from the session state alone and re-render with it, so signing in, unlocking or
// losing the session moves the user on its own. Every redirect replaces the history entry.

export function RequireSignedIn({ children }: { children: ReactNode }) {
  const status = useStore(authStore, (state) => state.status);
  const encryption = useStore(authStore, (state) => state.encryption);
  if (status === "booting") return <Navigate to="/boot" replace />;
  if (status !== "signedIn") return <Navigate to="/sign-in" replace />;
  if (encryption === "needsSetup") return <Navigate to="/encryption/setup" replace />;
  if (encryption === "locked") return <Navigate to="/encryption/unlock" replace />;
  return children;
}

export function RequireEncryptionState({ state, children }: { state: EncryptionState; children: ReactNode }) {
  const status = useStore(authStore, (auth) => auth.status);
  const encryption = useStore(authStore, (auth) => auth.encryption);
  if (status === "booting") return <Navigate to="/boot" replace />;
  if (status !== "signedIn") return <Navigate to="/sign-in" replace />;
  if (encryption !== state) return <Navigate to="/home" replace />;
  return children;
}

export function RedirectIfSignedIn({ children }: { children: ReactNode }) {
  const status = useStore(authStore, (state) => state.status);
  const location = useLocation();
  if (status === "booting") return <Navigate to="/boot" replace state={{ from: location.pathname }} />;
  if (status === "signedIn") return <Navigate to="/home" replace />;
  return children;
}
