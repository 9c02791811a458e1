import { isMfaChallenge, type MfaChallengeResponse, type MfaMethod, type SignInResponse } from "@velorn/shared";
import { isPassingServerFault } from "../api/server-faults";
import { getServices } from "../api/services";
import { resolveEncryptionState } from "../crypto/encryption-state";
import { cryptoReady, startLoadingCrypto } from "../crypto/start-crypto";
import { lockEncryption } from "../crypto/unlocked-identity";
import { setThemePreference, themePreferenceStore } from "../settings/theme";
import { authStore, initialAuthState } from "./auth-store";
import { forgetPendingPassword, pendingPassword, rememberPendingPassword } from "./pending-password";
import { saveThemeToProfile } from "./profile-theme";
import { disposeSessionState, endSession } from "./session-end";
import { mfaChallengeStore } from "./sign-in-stores";
import { userCache } from "../api/user-cache";

/** Stores the tokens of a finished sign-in and moves the session to signed in. */
export async function completeSignIn(reply: SignInResponse): Promise<void> {
  const { tokens } = getServices();
  // Opening the account's keys needs the library: a sign-in it cannot finish stores nothing.
  await cryptoReady();
  await tokens.setTokens(reply.tokens);
  const encryption = await resolveEncryptionState(reply.user);
  // The password is kept only to keep it from becoming the passphrase of a set-up still to come.
  if (encryption !== "needsSetup") forgetPendingPassword();
  setThemePreference(reply.user.preferences.theme);
  await userCache.rememberUser(reply.user);
  authStore.setState({ status: "signedIn", user: reply.user, encryption, bootError: null, sessionEnded: false, offline: false });
}

/** Gives the second-factor challenge when the account asks for one, else signs in and gives null. */
export async function signInWithPassword(email: string, password: string): Promise<MfaChallengeResponse | null> {
  startLoadingCrypto();
  const { api, deviceInfo } = getServices();
  const reply = await api.auth.login({ email, password, device: await deviceInfo() });
  rememberPendingPassword(password);
  if (isMfaChallenge(reply)) {
    mfaChallengeStore.setState({ challenge: { challenge: reply, email: email.trim() } });
    return reply;
  }
  await completeSignIn(reply);
  return null;
}

/** A wrong code keeps the challenge, so the user can try again. */
export async function verifyMfa(method: MfaMethod, code: string): Promise<void> {
  const held = mfaChallengeStore.getState().challenge;
  if (!held) throw new Error("No sign-in waiting for a code");
  startLoadingCrypto();
  const { api, deviceInfo } = getServices();
  const reply = await api.auth.mfaVerify({ method, code, mfaToken: held.challenge.mfaToken, device: await deviceInfo() });
  // Dropped once signed in, so that the second-factor screen is never left without its challenge.
  await completeSignIn(reply);
  mfaChallengeStore.setState({ challenge: null });
}

/** The user left the second-factor step: the challenge and the password typed for it go. */
export function dropMfaChallenge(): void {
  mfaChallengeStore.setState({ challenge: null });
  forgetPendingPassword();
}

/** Verifies the sign-up with the mailed code and the sign-up's password: the one held, or one typed again. */
export async function completeSignup(email: string, code: string, password: string | null = pendingPassword()): Promise<void> {
  startLoadingCrypto();
  const { api, deviceInfo } = getServices();
  const reply = await api.auth.verifySignup({ email, code, device: await deviceInfo(), ...(password === null ? {} : { password }) });
  // A new account has chosen no theme yet: it keeps the one its user saw while signing up.
  const theme = themePreferenceStore.getState().preference;
  await completeSignIn({ ...reply, user: { ...reply.user, preferences: { ...reply.user.preferences, theme } } });
  if (reply.user.preferences.theme !== theme) void saveThemeToProfile(theme);
}

/**
 * Back from offline mode once the server answers. Not reaching it (or a passing fault) keeps the
 * client offline; a refusal ends the session.
 */
export async function reconnectSession(): Promise<void> {
  if (!authStore.getState().offline) return;
  const { api, tokens } = getServices();
  try {
    await api.refreshTokens();
    const user = await api.me.get();
    await userCache.rememberUser(user);
    authStore.setState({ user, offline: false });
  } catch (error) {
    if (isPassingServerFault(error)) return;
    // A refused refresh has already ended the session through the client.
    if (authStore.getState().status !== "signedIn") return;
    await tokens.clear();
    endSession();
  }
}

/** Signs out on this device; callers go to /sign-in afterwards. */
export async function signOut(): Promise<void> {
  const { api, tokens } = getServices();
  const userId = authStore.getState().user?.id;
  await api.auth.logout().catch(() => undefined);
  await tokens.clear();
  await lockEncryption(userId);
  userCache.forgetLastUser();
  forgetPendingPassword();
  disposeSessionState();
  authStore.setState({ ...initialAuthState(), status: "signedOut" });
}
