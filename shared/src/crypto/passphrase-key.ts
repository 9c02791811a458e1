import { base64Codec } from "./base64";
import { cryptoLib, passphraseCryptoLib } from "./crypto-lib";
import { KeyMaterialError } from "./errors";
import { utf8 } from "./json-bytes";
import {
  KDF_MEM_LIMIT_MAX,
  KDF_MEM_LIMIT_MIN,
  KDF_OPS_LIMIT_MAX,
  KDF_OPS_LIMIT_MIN,
  KEY_SIZES,
  type KdfParams,
} from "./key-records";

export const DEFAULT_OPS_LIMIT = 3;
export const DEFAULT_MEM_LIMIT = 67_108_864;

const PASSPHRASE_KEY_BYTES = 32;

/** The same passphrase typed with composed or decomposed letters must give the same key. */
export function normalizePassphrase(passphrase: string): string {
  return passphrase.normalize("NFKC");
}

export function newKdfParams(): KdfParams {
  return {
    alg: "argon2id13",
    salt: base64Codec.encode(cryptoLib().randombytes_buf(KEY_SIZES.salt)),
    opsLimit: DEFAULT_OPS_LIMIT,
    memLimit: DEFAULT_MEM_LIMIT,
  };
}

function withinBounds(value: number, min: number, max: number): boolean {
  return Number.isInteger(value) && value >= min && value <= max;
}

/**
 * Argon2id key of a passphrase. The parameters come from the server or from a file, so they are checked
 * before any hashing: nobody else decides how much memory or time this device spends.
 */
export function derivePassphraseKey(passphrase: string, params: KdfParams): Uint8Array {
  if (params.alg !== "argon2id13") throw new KeyMaterialError(`Unsupported KDF ${params.alg}`);
  if (
    !withinBounds(params.opsLimit, KDF_OPS_LIMIT_MIN, KDF_OPS_LIMIT_MAX) ||
    !withinBounds(params.memLimit, KDF_MEM_LIMIT_MIN, KDF_MEM_LIMIT_MAX)
  ) {
    throw new KeyMaterialError("KDF parameters are outside the allowed range");
  }
  const salt = decodeSalt(params.salt);
  const lib = passphraseCryptoLib();
  const password = utf8(normalizePassphrase(passphrase));
  try {
    return lib.crypto_pwhash(
      PASSPHRASE_KEY_BYTES,
      password,
      salt,
      params.opsLimit,
      params.memLimit,
      lib.crypto_pwhash_ALG_ARGON2ID13,
    );
  } finally {
    lib.memzero(password);
  }
}

function decodeSalt(text: string): Uint8Array {
  let salt: Uint8Array;
  try {
    salt = base64Codec.decode(text);
  } catch {
    throw new KeyMaterialError("Invalid KDF salt");
  }
  if (salt.length !== KEY_SIZES.salt) throw new KeyMaterialError("Invalid KDF salt");
  return salt;
}
