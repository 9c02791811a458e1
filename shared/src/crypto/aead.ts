import { base64Codec } from "./base64";
import { cryptoLib } from "./crypto-lib";
import { utf8 } from "./json-bytes";
import { KEY_SIZES } from "./key-records";

/** XChaCha20-Poly1305 output as stored: base64 nonce and base64 ciphertext with its tag. */
export interface SealedBytes {
  nonce: string;
  ciphertext: string;
}

/**
 * Nonces are random bytes drawn from the library's generator many at a time: one call into it per
 * sealed row costs more than the sealing of a small row. Every nonce is handed out once and no byte
 * of the pool is used twice.
 */
const NONCES_PER_DRAW = 256;
let nonceBytes: Uint8Array = new Uint8Array(0);
let nonceOffset = 0;

function freshNonce(): Uint8Array {
  if (nonceOffset + KEY_SIZES.nonce > nonceBytes.length) {
    nonceBytes = cryptoLib().randombytes_buf(KEY_SIZES.nonce * NONCES_PER_DRAW);
    nonceOffset = 0;
  }
  const nonce = nonceBytes.slice(nonceOffset, nonceOffset + KEY_SIZES.nonce);
  nonceBytes.fill(0, nonceOffset, nonceOffset + KEY_SIZES.nonce);
  nonceOffset += KEY_SIZES.nonce;
  return nonce;
}

export function aeadSeal(
  key: Uint8Array,
  plaintext: Uint8Array,
  additionalData: string,
  nonce?: Uint8Array,
): SealedBytes {
  const lib = cryptoLib();
  const sealNonce = nonce ?? freshNonce();
  const ciphertext = lib.crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, utf8(additionalData), null, sealNonce, key);
  return { nonce: base64Codec.encode(sealNonce), ciphertext: base64Codec.encode(ciphertext) };
}

/**
 * The plaintext, or undefined when the texts are not base64, the sizes are wrong, or the key, the
 * additional data or the bytes do not match.
 */
export function aeadOpen(key: Uint8Array, sealed: SealedBytes, additionalData: string): Uint8Array | undefined {
  const lib = cryptoLib();
  try {
    return lib.crypto_aead_xchacha20poly1305_ietf_decrypt(
      null,
      base64Codec.decode(sealed.ciphertext),
      utf8(additionalData),
      base64Codec.decode(sealed.nonce),
      key,
    );
  } catch {
    return undefined;
  }
}
