import { base64Codec, cryptoLib } from "@velorn/shared";
import { z } from "zod";

/** The only version a workspace's key has when this device first sees it: the one its creator made. */
export const FIRST_KEY_VERSION = 1;

/**
 * What this device accepted of one workspace's keys: a fingerprint per key version, and the versions
 * the user was already told were refused, so that a server repeating an offer is reported once.
 */
export const KeyPinRecord = z.object({
  versions: z.record(z.string(), z.string()),
  told: z.array(z.int()),
});
export type KeyPinRecord = z.infer<typeof KeyPinRecord>;

export interface OfferedKey {
  keyVersion: number;
  key: Uint8Array;
}

export interface KeyPinCheck {
  /** Keys that may seal and open the workspace's data. */
  accepted: OfferedKey[];
  /** Keys the server offered that this device does not know; they must not be used. */
  refused: OfferedKey[];
  /** Refused versions the user has not been told of yet. */
  tell: number[];
  /** The record to keep, when it changed. */
  next: KeyPinRecord | null;
}

export function keyFingerprint(key: Uint8Array): string {
  return base64Codec.encode(cryptoLib().crypto_generichash(32, key, null));
}

export function pinsForNewKey(key: Uint8Array): KeyPinRecord {
  return { versions: { [FIRST_KEY_VERSION]: keyFingerprint(key) }, told: [] };
}

/**
 * Sorts the keys the server offered into those this device accepted before and the rest. Nothing in
 * the client makes a key version above the first, so a workspace seen for the first time is trusted
 * with its first version only; afterwards only the pinned keys are, and a different key under a
 * pinned version is as unknown as a new version.
 */
export function checkKeyPins(pins: KeyPinRecord | null, offered: readonly OfferedKey[]): KeyPinCheck {
  const versions = { ...(pins?.versions ?? {}) };
  const told = new Set(pins?.told ?? []);
  const check: KeyPinCheck = { accepted: [], refused: [], tell: [], next: null };
  let changed = false;
  for (const offer of offered) {
    const fingerprint = keyFingerprint(offer.key);
    if (Object.keys(versions).length === 0 && offer.keyVersion === FIRST_KEY_VERSION) {
      versions[FIRST_KEY_VERSION] = fingerprint;
      changed = true;
    }
    if (versions[offer.keyVersion] === fingerprint) {
      check.accepted.push(offer);
      continue;
    }
    check.refused.push(offer);
    if (!told.has(offer.keyVersion)) {
      told.add(offer.keyVersion);
      check.tell.push(offer.keyVersion);
      changed = true;
    }
  }
  if (changed) check.next = { versions, told: [...told] };
  return check;
}
