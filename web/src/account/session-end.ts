import { clearQueryCache } from "../api/query-client";
import { dropUnlockedKeys } from "../crypto/unlocked-identity";
import { authStore } from "./auth-store";
import { runSignOutResets } from "./sign-out-resets";

/**
 * The server refused to renew the session. The keys leave memory but stay in the secure store, so
 * the next sign-in on this device is unlocked; the application root tells the user and leads to sign-in.
 */
export function endSession(): void {
  dropUnlockedKeys();
  clearQueryCache();
  runSignOutResets();
  authStore.setState({ status: "signedOut", user: null, encryption: null, accessToken: null, offline: false, sessionEnded: true });
}
