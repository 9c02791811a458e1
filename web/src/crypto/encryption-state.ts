import { privateKeyMatches, type UserDto, type UserKeyRecordDto } from "@velorn/shared";
import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { userCache } from "../api/user-cache";
import { isApiError } from "../api/api-error";
import { isPassingServerFault } from "../api/server-faults";
import { getServices } from "../api/services";
import { decodeStoredKey, privateKeyEntry, setUnlockedIdentity } from "./unlocked-identity";

/** Where the signed-in user stands with end-to-end encryption on this device. */
export type EncryptionState = "needsSetup" | "locked" | "unlocked";

export const SERVER_KEY_DIFFERS_MESSAGE =
  "The server's copy of your encryption key differs from the one on this device, so this device kept its own. Unlock with your passphrase or use your Recovery Key to go on with the server's copy.";

/** Whether the last decision found the server's key record at odds with the private key this device holds. */
export const serverKeyDiffersStore = createStore<{ differs: boolean }>(() => ({ differs: false }));

registerSignOutReset("server key differs", () => serverKeyDiffersStore.setState({ differs: false }));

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
 *
 * A working private key on this device is never given up on the server's word: the key pair of an
 * account never changes, so a record without one, or with another public key, is the server's copy
 * that differs. The device keeps its key, does not go to set-up (which would make a new one), and
 * stays locked with the user told, so that only the passphrase or the Recovery Key can lead on.
 */
export async function resolveEncryptionState(user: UserDto): Promise<EncryptionState> {
  const { secureStore } = getServices().bridge;
  const entry = privateKeyEntry(user.id);
  const stored = await secureStore.get(entry).catch(() => null);
  const privateKey = decodeStoredKey(stored);
  if (!user.encryptionSetUp && !privateKey) return "needsSetup";
  if (!stored) return "locked";

  const record = await keyRecordOf(user.id);
  if (!privateKey) {
    // Not a key at all (cut short, not base64): nothing of the account's is lost by letting it go.
    await secureStore.delete(entry).catch(() => undefined);
    return record ? "locked" : "needsSetup";
  }
  if (!record || !privateKeyMatches(privateKey, record.publicKey)) {
    privateKey.fill(0);
    serverKeyDiffersStore.setState({ differs: true });
    return "locked";
  }
  serverKeyDiffersStore.setState({ differs: false });
  setUnlockedIdentity({ userId: user.id, publicKey: record.publicKey, privateKey });
  return "unlocked";
}
