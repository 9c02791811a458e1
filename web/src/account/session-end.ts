import { clearQueryCache } from "../api/query-client";
import { dropUnlockedKeys } from "../crypto/unlocked-identity";
import { resetLocalStoreHandle } from "../platform/local-store";
import { authStore, initialAuthState } from "./auth-store";
import { forgetPendingPassword } from "./pending-password";
import { browserSignInStore, mfaChallengeStore } from "./sign-in-stores";
import { runSignOutResets } from "../platform/sign-out-resets";

/**
 * Everything of the session that lives in the page: keys zeroed, the server-data cache, the password
 * kept for the encryption step, the sign-in flows' state, every registered reset (sync engines, tabs
 * and drafts, OAuth state) and the local-store handle. Sign-out and a session the server ended both
 * call it, so a different user signing in on this page inherits nothing.
 */
export function disposeSessionState(): void {
  dropUnlockedKeys();
  clearQueryCache();
  forgetPendingPassword();
  mfaChallengeStore.setState({ challenge: null });
  browserSignInStore.setState({ pending: null, completing: false, error: null });
  runSignOutResets();
  // After the engines, which write through it until they are disposed.
  resetLocalStoreHandle();
}

/**
 * The server refused to renew or resume the session (its tokens are already cleared). The stored
 * private key stays in the secure store, so the same user signing in again here is unlocked; the
 * application root tells the user and leads to sign-in.
 */
export function endSession(): void {
  disposeSessionState();
  authStore.setState({ ...initialAuthState(), status: "signedOut", sessionEnded: true });
}
