import { aeadOpen, aeadSeal } from "./aead";
import { AAD_PREFIX } from "./format-constants";
import type { WrappedPrivateKey } from "./key-records";

export type UserKeyWrapPurpose = "passphrase" | "recovery";

/** Binds a private-key wrap to its owner and to the secret that protects it. */
export function userKeyAdditionalData(userId: string, purpose: UserKeyWrapPurpose): string {
  return [AAD_PREFIX, "userkey", userId, purpose].join("|");
}

export function wrapSecret(key: Uint8Array, secret: Uint8Array, additionalData: string): WrappedPrivateKey {
  return aeadSeal(key, secret, additionalData);
}

/** The wrapped bytes, or undefined whatever went wrong: callers turn that into their own error. */
export function unwrapSecret(
  key: Uint8Array,
  wrapped: WrappedPrivateKey,
  additionalData: string,
): Uint8Array | undefined {
  return aeadOpen(key, wrapped, additionalData);
}
