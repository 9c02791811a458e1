import { pooledRandomBytes } from "../ids/uuid";
import { base64Codec } from "./base64";
import { cryptoLib } from "./crypto-lib";
import { Utf8Scratch } from "./json-bytes";
import { KEY_SIZES } from "./key-records";

/** XChaCha20-Poly1305 output as stored: base64 nonce and base64 ciphertext with its tag. */
export interface SealedBytes {
  nonce: string;
  ciphertext: string;
}

const additionalDataBytes = new Utf8Scratch(1024);
// Ciphertext is only read while it is opened, so rows are decoded into one buffer rather than a new
// array each; it holds nothing secret.
const ciphertextBytes = new Uint8Array(65_536);

export function aeadSeal(
  key: Uint8Array,
  plaintext: Uint8Array,
  additionalData: string,
  nonce?: Uint8Array,
): SealedBytes {
  const lib = cryptoLib();
  // A nonce of its own for every seal; drawn from the pool, since one draw per row costs more than sealing a small row.
  const sealNonce = nonce ?? pooledRandomBytes(KEY_SIZES.nonce);
  const ciphertext = additionalDataBytes.with(additionalData, (ad) =>
    lib.crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, ad, null, sealNonce, key),
  );
  return { nonce: base64Codec.encode(sealNonce), ciphertext: base64Codec.encode(ciphertext) };
}

/**
 * The plaintext, or undefined when the texts are not base64, the sizes are wrong, or the key, the
 * additional data or the bytes do not match.
 */
export function aeadOpen(key: Uint8Array, sealed: SealedBytes, additionalData: string): Uint8Array | undefined {
  const lib = cryptoLib();
  try {
    const ciphertext = base64Codec.decodeInto(sealed.ciphertext, ciphertextBytes);
    const nonce = base64Codec.decode(sealed.nonce);
    return additionalDataBytes.with(additionalData, (ad) => lib.crypto_aead_xchacha20poly1305_ietf_decrypt(null, ciphertext, ad, nonce, key));
  } catch {
    return undefined;
  }
}
