import { base64Codec } from "./base64";
import { constantTimeEqual } from "./constant-time";
import { cryptoLib } from "./crypto-lib";

const PRIVATE_KEY_BYTES = 32;

/** True when the private key is the one behind the account's public key. */
export function privateKeyMatches(privateKey: Uint8Array, publicKeyBase64: string): boolean {
  const lib = cryptoLib();
  if (privateKey.length !== PRIVATE_KEY_BYTES) return false;
  let publicKey: Uint8Array;
  try {
    publicKey = base64Codec.decode(publicKeyBase64);
  } catch {
    return false;
  }
  return constantTimeEqual(lib.crypto_scalarmult_base(privateKey), publicKey);
}
