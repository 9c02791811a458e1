import { base64Codec } from "./base64";
import { cryptoLib } from "./crypto-lib";
import { RECOVERY_KDF_CONTEXT } from "./format-constants";
import type { UpdateRecoveryRequest } from "./key-records";
import { recoveryWordsOf } from "./recovery-words";
import { userKeyAdditionalData, wrapSecret } from "./secret-wrap";

const RECOVERY_SECRET_BYTES = 32;
const SUBKEY_BYTES = 32;
const WRAP_KEY_ID = 1;
const CHECK_VALUE_ID = 2;

export interface RecoverySubkeys {
  wrapKey: Uint8Array;
  checkValue: Uint8Array;
}

/** Two independent keys from one Recovery Key: one wraps the private key, one lets a typed key be checked. */
export function deriveRecoverySubkeys(secret: Uint8Array): RecoverySubkeys {
  const lib = cryptoLib();
  return {
    wrapKey: lib.crypto_kdf_derive_from_key(SUBKEY_BYTES, WRAP_KEY_ID, RECOVERY_KDF_CONTEXT, secret),
    checkValue: lib.crypto_kdf_derive_from_key(SUBKEY_BYTES, CHECK_VALUE_ID, RECOVERY_KDF_CONTEXT, secret),
  };
}

export interface RecoveryWrap extends UpdateRecoveryRequest {
  recoveryWords: string[];
}

/** A new Recovery Key and the private key wrapped under it. */
export function makeRecoveryWrap(userId: string, privateKey: Uint8Array): RecoveryWrap {
  const lib = cryptoLib();
  const secret = lib.randombytes_buf(RECOVERY_SECRET_BYTES);
  const { wrapKey, checkValue } = deriveRecoverySubkeys(secret);
  try {
    return {
      privateKeyByRecovery: wrapSecret(wrapKey, privateKey, userKeyAdditionalData(userId, "recovery")),
      recoveryKeyCheck: base64Codec.encode(checkValue),
      recoveryWords: recoveryWordsOf(secret),
    };
  } finally {
    lib.memzero(secret);
    lib.memzero(wrapKey);
  }
}

/** Regeneration needs no passphrase hashing, so the page runs it on its own thread. */
export const regenerateRecoveryWrap = makeRecoveryWrap;
