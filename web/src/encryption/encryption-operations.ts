import { regenerateRecoveryWrap, type UpdateRecoveryRequest, type UserKeyRecordDto } from "@velorn/shared";
import type { GeneratedUserKeys } from "@velorn/shared/crypto/user-keys";
import { authStore } from "../account/auth-store";
import { forgetPendingPassword } from "../account/pending-password";
import { userCache } from "../api/user-cache";
import { isApiError } from "../api/api-error";
import { getServices } from "../api/services";
import { storeUnlockedKey, unlockedPrivateKey } from "../crypto/unlocked-identity";
import { setThemePreference } from "../settings/theme";

export function currentUserId(): string {
  const user = authStore.getState().user;
  if (!user) throw new Error("Not signed in");
  return user.id;
}

/**
 * The session is unlocked; the cached user says so too, so that the next start may go offline. The
 * workspace opens in the user's own theme, whatever the device showed until now.
 */
export function markUnlocked(): void {
  const { user } = authStore.getState();
  const updated = user ? { ...user, encryptionSetUp: true } : null;
  authStore.setState({ encryption: "unlocked", user: updated });
  if (!updated) return;
  setThemePreference(updated.preferences.theme);
  void userCache.rememberUser(updated);
}

async function keepUnlocked(userId: string, record: UserKeyRecordDto, privateKey: Uint8Array): Promise<void> {
  await storeUnlockedKey(userId, record, privateKey);
  void userCache.saveMyKeys(userId, record);
  markUnlocked();
}

/** Sends the new keys; an account that already has keys is sent to unlock with those instead. */
export async function completeEncryptionSetup(generated: GeneratedUserKeys): Promise<void> {
  const userId = currentUserId();
  const { privateKey, recoveryWords: _words, ...request } = generated;
  let record: UserKeyRecordDto;
  try {
    record = await getServices().api.keys.setUp(request);
  } catch (error) {
    if (isApiError(error, "KEYS_ALREADY_SET_UP")) {
      privateKey.fill(0);
      authStore.setState({ encryption: "locked" });
    }
    throw error;
  }
  await keepUnlocked(userId, record, privateKey);
  forgetPendingPassword();
}

export async function unlockWithPassphrase(passphrase: string): Promise<void> {
  const userId = currentUserId();
  const { api, keyOps } = getServices();
  const record = await api.keys.getMine();
  const privateKey = await keyOps.unwrapWithPassphrase(userId, record, passphrase);
  await keepUnlocked(userId, record, privateKey);
}

export interface RecoveredKey {
  keys: UserKeyRecordDto;
  privateKey: Uint8Array;
}

/** Opens the private key with the Recovery Key; nothing is stored until a new passphrase is chosen. */
export async function recoverWithRecoveryKey(words: readonly string[]): Promise<RecoveredKey> {
  const userId = currentUserId();
  const { api, keyOps } = getServices();
  const keys = await api.keys.getMine();
  const privateKey = await keyOps.unwrapWithRecovery(userId, keys, [...words]);
  return { keys, privateKey };
}

/** Wraps the recovered key under the new passphrase; a server failure leaves everything as it was. */
export async function finishRecovery(recovered: RecoveredKey, passphrase: string): Promise<void> {
  const userId = currentUserId();
  const { api, keyOps } = getServices();
  const wrap = await keyOps.rewrapWithPassphrase(userId, recovered.privateKey, passphrase);
  await api.keys.updatePassphrase(wrap);
  await keepUnlocked(userId, { ...recovered.keys, ...wrap }, recovered.privateKey);
}

/** Proves the passphrase only; the key it opens is wiped at once. */
export async function verifyPassphrase(passphrase: string): Promise<void> {
  const userId = currentUserId();
  const { api, keyOps } = getServices();
  const record = await api.keys.getMine();
  const privateKey = await keyOps.unwrapWithPassphrase(userId, record, passphrase);
  privateKey.fill(0);
}

/** Only the passphrase wrap changes: nothing is re-encrypted. */
export async function changePassphrase(current: string, next: string): Promise<void> {
  await verifyPassphrase(current);
  const userId = currentUserId();
  const { api, keyOps } = getServices();
  const wrap = await keyOps.rewrapWithPassphrase(userId, unlockedPrivateKey(), next);
  await api.keys.updatePassphrase(wrap);
}

export interface RecoveryKeyRegeneration {
  words: string[];
  body: UpdateRecoveryRequest;
}

/** A new Recovery Key for the unlocked key; nothing is sent until it is saved. */
export async function startRecoveryKeyRegeneration(passphrase: string): Promise<RecoveryKeyRegeneration> {
  await verifyPassphrase(passphrase);
  const { recoveryWords, privateKeyByRecovery, recoveryKeyCheck } = regenerateRecoveryWrap(currentUserId(), unlockedPrivateKey());
  return { words: recoveryWords, body: { privateKeyByRecovery, recoveryKeyCheck } };
}

/** From here on only the new Recovery Key opens the private key. */
export async function saveRegeneratedRecoveryKey(body: UpdateRecoveryRequest): Promise<void> {
  await getServices().api.keys.updateRecovery(body);
}
