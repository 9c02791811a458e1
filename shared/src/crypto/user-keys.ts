import { base64Codec } from "./base64";
import { constantTimeEqual } from "./constant-time";
import { cryptoLib } from "./crypto-lib";
import { InvalidRecoveryKeyError, WrongPassphraseError } from "./errors";
import { privateKeyMatches } from "./key-pair";
import type { SetUpKeysRequest, UpdatePassphraseRequest, UserKeyRecordDto } from "./key-records";
import { derivePassphraseKey, newKdfParams } from "./passphrase-key";
import { deriveRecoverySubkeys, makeRecoveryWrap } from "./recovery-key";
import { isValidRecoveryKey, recoverySecretFromWords } from "./recovery-words";
import { unwrapSecret, userKeyAdditionalData, wrapSecret } from "./secret-wrap";

/** A new key pair with both wraps; without `privateKey` and `recoveryWords` it is the set-up request. */
export interface GeneratedUserKeys extends SetUpKeysRequest {
  privateKey: Uint8Array;
  recoveryWords: string[];
}

export function generate(userId: string, passphrase: string): GeneratedUserKeys {
  const lib = cryptoLib();
  const { publicKey, privateKey } = lib.crypto_box_keypair();
  const passphraseWrap = rewrapWithPassphrase(userId, privateKey, passphrase);
  const recoveryWrap = makeRecoveryWrap(userId, privateKey);
  return {
    publicKey: base64Codec.encode(publicKey),
    privateKey,
    kdf: passphraseWrap.kdf,
    privateKeyByPassphrase: passphraseWrap.privateKeyByPassphrase,
    privateKeyByRecovery: recoveryWrap.privateKeyByRecovery,
    recoveryKeyCheck: recoveryWrap.recoveryKeyCheck,
    recoveryWords: recoveryWrap.recoveryWords,
  };
}

/** Wraps the private key under a new passphrase with a fresh salt; the Recovery Key wrap stays as it is. */
export function rewrapWithPassphrase(
  userId: string,
  privateKey: Uint8Array,
  passphrase: string,
): UpdatePassphraseRequest {
  const kdf = newKdfParams();
  const key = derivePassphraseKey(passphrase, kdf);
  try {
    return { kdf, privateKeyByPassphrase: wrapSecret(key, privateKey, userKeyAdditionalData(userId, "passphrase")) };
  } finally {
    cryptoLib().memzero(key);
  }
}

/**
 * A wrong passphrase, a wrap made for another user and a public key that does not fit all look the
 * same to the caller, so the answer gives no hint which.
 */
export function unwrapWithPassphrase(userId: string, record: UserKeyRecordDto, passphrase: string): Uint8Array {
  const key = derivePassphraseKey(passphrase, record.kdf);
  let privateKey: Uint8Array | undefined;
  try {
    privateKey = unwrapSecret(key, record.privateKeyByPassphrase, userKeyAdditionalData(userId, "passphrase"));
  } finally {
    cryptoLib().memzero(key);
  }
  return matchingPrivateKey(privateKey, record.publicKey, () => new WrongPassphraseError());
}

export function unwrapWithRecovery(
  userId: string,
  record: UserKeyRecordDto,
  words: string | readonly string[],
): Uint8Array {
  if (!isValidRecoveryKey(words)) throw new InvalidRecoveryKeyError();
  const lib = cryptoLib();
  const secret = recoverySecretFromWords(words);
  const { wrapKey, checkValue } = deriveRecoverySubkeys(secret);
  lib.memzero(secret);
  try {
    // The check value tells a mistyped or foreign Recovery Key apart before anything is decrypted.
    if (!checkValueMatches(checkValue, record.recoveryKeyCheck)) throw new InvalidRecoveryKeyError();
    const privateKey = unwrapSecret(wrapKey, record.privateKeyByRecovery, userKeyAdditionalData(userId, "recovery"));
    return matchingPrivateKey(privateKey, record.publicKey, () => new InvalidRecoveryKeyError());
  } finally {
    lib.memzero(wrapKey);
  }
}

/** The unwrapped key when it belongs to the account; a key that does not is zeroed before the refusal. */
function matchingPrivateKey(privateKey: Uint8Array | undefined, publicKey: string, refusal: () => Error): Uint8Array {
  if (privateKey && privateKeyMatches(privateKey, publicKey)) return privateKey;
  if (privateKey) cryptoLib().memzero(privateKey);
  throw refusal();
}

function checkValueMatches(checkValue: Uint8Array, recordCheck: string): boolean {
  try {
    return constantTimeEqual(checkValue, base64Codec.decode(recordCheck));
  } catch {
    return false;
  }
}
