import { base64ToBytes, Base64Bytes, bytesToBase64, cryptoLib } from "@velorn/shared";
import type { PlatformBridge } from "./platform-bridge";

export const LOCAL_DB_KEY_BYTES = 32;

const StoredKey = Base64Bytes(LOCAL_DB_KEY_BYTES);

export const localDbKeyName = (userId: string) => `vn.localDbKey.${userId}`;

/**
 * The user's key for their rows of the local database. A stored value that is not a key (absent,
 * not base64, wrong length) is replaced; rows sealed under the old one can no longer be read, so
 * the sync engine fetches their workspaces again. Secure-store failures reach the caller.
 */
export async function loadOrCreateLocalDbKey(
  secureStore: PlatformBridge["secureStore"],
  userId: string,
): Promise<Uint8Array> {
  const stored = await secureStore.get(localDbKeyName(userId));
  if (stored !== null && StoredKey.safeParse(stored).success) return base64ToBytes(stored);
  // A key of the cipher that seals the rows.
  const key = cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
  await secureStore.set(localDbKeyName(userId), bytesToBase64(key));
  return key;
}
