import { base64Codec, cryptoLib, KEY_SIZES, KeyMaterialError } from "@velorn/shared";

export const WORKSPACE_KEY_BYTES = 32;

/** A fresh symmetric key for a workspace (and, made the same way, for the local database). */
export function generateWorkspaceKey(): Uint8Array {
  return cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
}

export function decodeMemberPublicKey(publicKeyBase64: string): Uint8Array {
  let publicKey: Uint8Array | undefined;
  try {
    publicKey = base64Codec.decode(publicKeyBase64);
  } catch {
    publicKey = undefined;
  }
  if (publicKey?.length !== KEY_SIZES.publicKey) throw new KeyMaterialError("This member's public key is not valid");
  return publicKey;
}

/** The key in an anonymous sealed box that only the holder of the member's private key can open. */
export function sealWorkspaceKey(key: Uint8Array, memberPublicKeyBase64: string): string {
  return base64Codec.encode(cryptoLib().crypto_box_seal(key, decodeMemberPublicKey(memberPublicKeyBase64)));
}

export function openWorkspaceKey(sealedBase64: string, ownPublicKeyBase64: string, ownPrivateKey: Uint8Array): Uint8Array {
  const lib = cryptoLib();
  let key: Uint8Array;
  try {
    key = lib.crypto_box_seal_open(base64Codec.decode(sealedBase64), base64Codec.decode(ownPublicKeyBase64), ownPrivateKey);
  } catch {
    throw new KeyMaterialError("This workspace key could not be opened");
  }
  if (key.length !== WORKSPACE_KEY_BYTES) {
    key.fill(0);
    throw new KeyMaterialError("Workspace key has the wrong length");
  }
  return key;
}
