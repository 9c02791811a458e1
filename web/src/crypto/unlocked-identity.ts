import { bytesToBase64, type UserKeyRecordDto } from "@velorn/shared";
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
 */
export async function storeUnlockedKey(userId: string, record: Pick<UserKeyRecordDto, "publicKey">, privateKey: Uint8Array): Promise<void> {
  setUnlockedIdentity({ userId, publicKey: record.publicKey, privateKey });
  await getServices().bridge.secureStore.set(privateKeyEntry(userId), bytesToBase64(privateKey));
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
