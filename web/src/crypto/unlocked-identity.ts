import { base64ToBytes, bytesToBase64, type UserKeyRecordDto } from "@velorn/shared";
import { getServices } from "../api/services";
import { sharedKeyRing } from "./key-ring";

/** The signed-in user's key pair while encryption is unlocked; at most one, in memory only. */
export interface UnlockedIdentity {
  userId: string;
  publicKey: string;
  privateKey: Uint8Array;
}

let identity: UnlockedIdentity | null = null;

export function privateKeyEntry(userId: string): string {
  return `vn.userPrivateKey.${userId}`;
}

/** A stored private key that works: 32 bytes of base64. Anything else never unlocks anything. */
export function decodeStoredKey(text: string | null): Uint8Array | null {
  if (!text) return null;
  try {
    const key = base64ToBytes(text);
    return key.length === 32 ? key : null;
  } catch {
    return null;
  }
}

function equalBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, index) => byte === b[index]);
}

export function requireUnlocked(): UnlockedIdentity {
  if (!identity) throw new Error("Encryption is locked");
  return identity;
}

export function unlockedPrivateKey(): Uint8Array {
  return requireUnlocked().privateKey;
}

/** Whether these bytes are the unlocked identity's own key, which must not be wiped by whoever made them. */
export function isIdentityKey(bytes: Uint8Array): boolean {
  return identity?.privateKey === bytes;
}

/** Whether `candidate` is still the unlocked identity: false once the session locked or another unlock replaced it. */
export function isCurrentIdentity(candidate: UnlockedIdentity): boolean {
  return identity === candidate;
}

/** The user's own public key while encryption is unlocked: what others check with its safety code. */
export function unlockedPublicKey(): string | null {
  return identity?.publicKey ?? null;
}

export function isUnlocked(): boolean {
  return identity !== null;
}

export function setUnlockedIdentity(next: UnlockedIdentity): void {
  if (identity && identity.privateKey !== next.privateKey) identity.privateKey.fill(0);
  identity = next;
}

/**
 * Unlocks for this page and keeps the private key in the secure store, so that the next start is
 * unlocked without the passphrase. A failure to store reaches the caller; the page stays unlocked.
 * Another working key already in the store is never overwritten: it may be the only key that opens
 * what was shared with this device, so it stays, and the next start asks again.
 */
export async function storeUnlockedKey(userId: string, record: Pick<UserKeyRecordDto, "publicKey">, privateKey: Uint8Array): Promise<void> {
  setUnlockedIdentity({ userId, publicKey: record.publicKey, privateKey });
  const { secureStore } = getServices().bridge;
  const held = decodeStoredKey(await secureStore.get(privateKeyEntry(userId)));
  const another = held !== null && !equalBytes(held, privateKey);
  held?.fill(0);
  if (another) return;
  await secureStore.set(privateKeyEntry(userId), bytesToBase64(privateKey));
}

/** Wipes the private key and every workspace key from memory; the secure store is left alone. */
export function dropUnlockedKeys(): void {
  identity?.privateKey.fill(0);
  identity = null;
  sharedKeyRing.clear();
}

/** Sign-out: as dropUnlockedKeys, and the stored private key goes too, so the next start asks again. */
export async function lockEncryption(userId?: string): Promise<void> {
  dropUnlockedKeys();
  if (userId === undefined) return;
  await getServices().bridge.secureStore.delete(privateKeyEntry(userId)).catch(() => undefined);
}
