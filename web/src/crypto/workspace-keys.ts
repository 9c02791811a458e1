import { cryptoLib } from "@velorn/shared";

/** A new symmetric key for the item cipher: 32 bytes from the library's key generator. */
export function generateWorkspaceKey(): Uint8Array {
  return cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
}
