import { base64ToBytes, privateKeyMatches, type UserDto, type UserKeyRecordDto } from "@velorn/shared";
import type { EncryptionState } from "../account/auth-store";
import { userCache } from "../account/user-cache";
import { isApiError } from "../api/api-error";
import { isPassingServerFault } from "../api/server-faults";
import { getServices } from "../api/services";
import { privateKeyEntry, setUnlockedIdentity } from "./unlocked-identity";

function decodeStoredKey(text: string): Uint8Array | null {
  try {
    return base64ToBytes(text);
  } catch {
    return null;
  }
}

/**
 * The account's key record from the server, or the cached one while the server cannot be reached
 * or is failing; null when the account has none.
 */
async function keyRecordOf(userId: string): Promise<UserKeyRecordDto | null> {
  try {
    const record = await getServices().api.keys.getMine();
    void userCache.saveMyKeys(userId, record);
    return record;
  } catch (error) {
    if (isApiError(error, "NOT_FOUND")) return null;
    if (!isPassingServerFault(error)) throw error;
    const cached = await userCache.myKeys(userId);
    if (!cached) throw error;
    return cached;
  }
}

/**
 * Decides whether the user still has to set up encryption, has to unlock it, or is unlocked on this
 * device; when unlocked, the identity is made for the page.
 */
export async function resolveEncryptionState(user: UserDto): Promise<EncryptionState> {
  if (!user.encryptionSetUp) return "needsSetup";
  const { secureStore } = getServices().bridge;
  const entry = privateKeyEntry(user.id);
  const stored = await secureStore.get(entry).catch(() => null);
  if (!stored) return "locked";

  const record = await keyRecordOf(user.id);
  if (!record) return "needsSetup";

  const privateKey = decodeStoredKey(stored);
  if (!privateKey || !privateKeyMatches(privateKey, record.publicKey)) {
    // The account's keys were replaced elsewhere: this key unlocks nothing any more.
    privateKey?.fill(0);
    await secureStore.delete(entry).catch(() => undefined);
    return "locked";
  }
  setUnlockedIdentity({ userId: user.id, publicKey: record.publicKey, privateKey });
  return "unlocked";
}
