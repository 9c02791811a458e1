import { cryptoLib, thrownMessage } from "@velorn/shared";
import { decodeMemberPublicKey } from "./workspace-keys";

const CODE_BYTES = 12;
const GROUP_DIGITS = 4;

/**
 * The code two members compare to be sure that a public key is the one its owner's device shows:
 * 24 hexadecimal digits of the key's BLAKE2b hash, in six groups of four. A public key that does not
 * decode has no code and fails with the same error as sealing to it would.
 */
export function safetyCode(publicKeyBase64: string): string {
  const lib = cryptoLib();
  const digest = lib.crypto_generichash(32, decodeMemberPublicKey(publicKeyBase64), null);
  const hex = lib.to_hex(digest.subarray(0, CODE_BYTES));
  return hex.match(new RegExp(`.{${GROUP_DIGITS}}`, "g"))!.join(" ");
}

/** The code for display: a key that does not decode shows why instead of a code. */
export function shownSafetyCode(publicKeyBase64: string): string {
  try {
    return safetyCode(publicKeyBase64);
  } catch (error) {
    return thrownMessage(error);
  }
}
