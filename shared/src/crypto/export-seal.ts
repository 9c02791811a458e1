import { aeadOpen, aeadSeal } from "./aead";
import { cryptoLib } from "./crypto-lib";
import { WrongPassphraseError } from "./errors";
import { EXPORT_FORMAT_ID, type EncryptedExportFile } from "./export-file-schema";
import { EXPORT_AAD } from "./format-constants";
import { bytesToJson, jsonToBytes } from "./json-bytes";
import { derivePassphraseKey, newKdfParams } from "./passphrase-key";

export function encryptExport(exportFile: unknown, passphrase: string): EncryptedExportFile {
  const kdf = newKdfParams();
  const key = derivePassphraseKey(passphrase, kdf);
  const plaintext = jsonToBytes(exportFile);
  try {
    const sealed = aeadSeal(key, plaintext, EXPORT_AAD);
    return { format: EXPORT_FORMAT_ID, version: 1, encrypted: true, kdf, nonce: sealed.nonce, data: sealed.ciphertext };
  } finally {
    cryptoLib().memzero(key);
    cryptoLib().memzero(plaintext);
  }
}

/** Any authentication failure reads as a wrong passphrase; malformed contents keep their own errors. */
export function decryptExport(file: EncryptedExportFile, passphrase: string): unknown {
  const key = derivePassphraseKey(passphrase, file.kdf);
  const plaintext = aeadOpen(key, { nonce: file.nonce, ciphertext: file.data }, EXPORT_AAD);
  cryptoLib().memzero(key);
  if (!plaintext) throw new WrongPassphraseError();
  try {
    return bytesToJson(plaintext);
  } finally {
    cryptoLib().memzero(plaintext);
  }
}
