import { isPassingServerFault } from "../api/server-faults";
import { loadCheckedRecords } from "../api/load-checked-records";
import { getServices } from "../api/services";
import { resolveEncryptionState } from "../crypto/encryption-state";
import { cryptoReady } from "../crypto/start-crypto";
import { setThemePreference } from "../settings/theme";
import { authStore } from "./auth-store";
import { userCache } from "../api/user-cache";

/**
 * Signs the last user in on cached data when the server cannot be reached; only a device that holds
 * the user's unlocked key can work that way. Answers true when it signed in.
 */
export async function resumeOffline(): Promise<boolean> {
  const user = await userCache.lastUser();
  if (!user) return false;
  const encryption = await resolveEncryptionState(user).catch(() => null);
  if (encryption !== "unlocked") return false;
  setThemePreference(user.preferences.theme);
  authStore.setState({ status: "signedIn", user, encryption, bootError: null, sessionEnded: false, offline: true });
  return true;
}

/**
 * Restores the session at start-up from the stored refresh token. A server that is unreachable,
 * failing or busy says nothing about the session, so it leads to the offline start or to the
 * offline notice with Retry, never to signing out; any other failure ends the stored session.
 */
export async function bootSession(): Promise<void> {
  authStore.setState({ status: "booting", bootError: null });
  const { api, tokens, deviceInfo } = getServices();
  // The device id must exist before any sign-in can send it. Both are read from the secure store,
  // each a round trip of its own: read side by side, the first screen waits for one.
  const [, refresh] = await Promise.all([deviceInfo().catch(() => undefined), tokens.getRefresh()]);
  if (!refresh) {
    authStore.setState({ status: "signedOut" });
    return;
  }
  // The records the replies are checked against load beside the library, not after it.
  loadCheckedRecords().catch(() => undefined);
  // The session's keys are opened below. The library has been loading since the page started, and a
  // failure to load it says nothing about the session: it rejects here, before anything can end it.
  await cryptoReady();
  try {
    await api.refreshTokens();
    const user = await api.me.get();
    const encryption = await resolveEncryptionState(user);
    setThemePreference(user.preferences.theme);
    await userCache.rememberUser(user);
    authStore.setState({ status: "signedIn", user, encryption, bootError: null, sessionEnded: false, offline: false });
  } catch (error) {
    if (isPassingServerFault(error)) {
      if (!(await resumeOffline())) authStore.setState({ bootError: "network" });
      return;
    }
    await tokens.clear();
    // The stored session is gone without the user asking: sign-in says so.
    authStore.setState({ status: "signedOut", user: null, sessionEnded: true });
  }
}
