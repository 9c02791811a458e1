import { beforeAll, describe, expect, it } from "vitest";
import { aeadSeal } from "./aead";
import { base64Codec } from "./base64";
import type { CryptoLib } from "./crypto-lib";
import { KeyMaterialError, WrongPassphraseError } from "./errors";
import { EncryptedExportFile } from "./export-file-schema";
import { decryptExport, encryptExport } from "./export-seal";
import { EXPORT_AAD } from "./format-constants";
import { privateKeyMatches } from "./key-pair";
import { SetUpKeysRequest, UpdatePassphraseRequest, UserKeyRecordDto } from "./key-records";
import { derivePassphraseKey } from "./passphrase-key";
import { expectFailure } from "./testing/expect-failure";
import { readyCrypto } from "./testing/ready-crypto";
import { generate, rewrapWithPassphrase, unwrapWithPassphrase, unwrapWithRecovery } from "./user-keys";

const USER = "01900000-0000-7000-8000-00000000000a";
const PASSPHRASE = "Crème brûlée for everyone";

let lib: CryptoLib;
let record: UserKeyRecordDto;
let privateKey: Uint8Array;
let recoveryWords: string[];
let setUpRequest: SetUpKeysRequest;

beforeAll(async () => {
  lib = await readyCrypto();
  ({ privateKey, recoveryWords, ...setUpRequest } = generate(USER, PASSPHRASE));
  record = { ...setUpRequest, keyVersion: 1 };
});

describe("generate", () => {
  it("gives a key pair whose set-up request validates and whose wraps both open", () => {
    expect(SetUpKeysRequest.parse(setUpRequest)).toEqual(setUpRequest);
    expect(UserKeyRecordDto.parse(record)).toEqual(record);
    expect(recoveryWords).toHaveLength(24);
    expect(privateKeyMatches(privateKey, record.publicKey)).toBe(true);
    expect(unwrapWithRecovery(USER, record, recoveryWords)).toEqual(privateKey);
  });
});

describe("unwrapWithPassphrase", () => {
  it("opens the private key with the passphrase, also typed in another Unicode composition", () => {
    expect(unwrapWithPassphrase(USER, record, PASSPHRASE)).toEqual(privateKey);
    expect(unwrapWithPassphrase(USER, record, PASSPHRASE.normalize("NFD"))).toEqual(privateKey);
  });

  // The caller cannot tell these apart, so the user gets no hint which one it was.
  it.each([
    ["a wrong passphrase", () => ({ user: USER, changed: record, passphrase: "another passphrase" })],
    ["a wrap made for another user", () => ({ user: "01900000-0000-7000-8000-00000000000b", changed: record, passphrase: PASSPHRASE })],
    [
      "a public key of another key pair",
      () => ({
        user: USER,
        changed: { ...record, publicKey: base64Codec.encode(lib.crypto_box_keypair().publicKey) },
        passphrase: PASSPHRASE,
      }),
    ],
  ])("refuses %s", (_label, build) => {
    const { user, changed, passphrase } = build();
    expectFailure(() => unwrapWithPassphrase(user, changed, passphrase), WrongPassphraseError, "That passphrase is incorrect.");
  });

  it("passes on a refused KDF", () => {
    const changed = { ...record, kdf: { ...record.kdf, memLimit: 2 * 1024 ** 3 } };
    expectFailure(
      () => unwrapWithPassphrase(USER, changed, PASSPHRASE),
      KeyMaterialError,
      "KDF parameters are outside the allowed range",
    );
  });
});

describe("rewrapWithPassphrase", () => {
  it("wraps under a new passphrase with a fresh salt and nonce, leaving the Recovery Key as it was", () => {
    const first = rewrapWithPassphrase(USER, privateKey, "new passphrase here");
    const second = rewrapWithPassphrase(USER, privateKey, "new passphrase here");

    expect(UpdatePassphraseRequest.parse(first)).toEqual(first);
    expect(first.kdf.salt).not.toBe(second.kdf.salt);
    expect(first.privateKeyByPassphrase.nonce).not.toBe(second.privateKeyByPassphrase.nonce);

    const updated = { ...record, ...first };
    expect(unwrapWithPassphrase(USER, updated, "new passphrase here")).toEqual(privateKey);
    expectFailure(() => unwrapWithPassphrase(USER, updated, PASSPHRASE), WrongPassphraseError, "That passphrase is incorrect.");
    expect(unwrapWithRecovery(USER, updated, recoveryWords)).toEqual(privateKey);
  });
});

describe("privateKeyMatches", () => {
  it.each([
    ["the account's private key", () => privateKey, () => record.publicKey, true],
    ["a key of 31 bytes", () => privateKey.slice(0, 31), () => record.publicKey, false],
    ["another private key", () => lib.crypto_box_keypair().privateKey, () => record.publicKey, false],
    ["a public key that is not base64", () => privateKey, () => "%%%", false],
    ["a public key of 31 bytes", () => privateKey, () => base64Codec.encode(base64Codec.decode(record.publicKey).slice(1)), false],
  ])("%s: %s", (_label, key, publicKey, matches) => {
    expect(privateKeyMatches(key(), publicKey())).toBe(matches);
  });
});

function flipLastBit(text: string): string {
  const bytes = base64Codec.decode(text);
  bytes[bytes.length - 1]! ^= 1;
  return base64Codec.encode(bytes);
}

describe("encryptExport and decryptExport", () => {
  const exportFile = { format: "velorn", version: 1, name: "Shop — all of it", items: [{ id: "a", payload: { x: "é" } }] };
  let sealed: EncryptedExportFile;

  beforeAll(() => {
    sealed = encryptExport(exportFile, PASSPHRASE);
  });

  it("seals a file that validates and opens with the passphrase", () => {
    expect(EncryptedExportFile.parse(sealed)).toEqual(sealed);
    expect(sealed).toMatchObject({ format: "velorn", version: 1, encrypted: true, kdf: { opsLimit: 3, memLimit: 67_108_864 } });
    expect(base64Codec.decode(sealed.nonce)).toHaveLength(24);
    expect(decryptExport(sealed, PASSPHRASE.normalize("NFD"))).toEqual(exportFile);
  });

  it.each([
    ["a wrong passphrase", () => ({ file: sealed, passphrase: "not the passphrase" })],
    ["a tampered file", () => ({ file: { ...sealed, data: flipLastBit(sealed.data) }, passphrase: PASSPHRASE })],
    ["a nonce that is not base64", () => ({ file: { ...sealed, nonce: "???" }, passphrase: PASSPHRASE })],
  ])("refuses %s as a wrong passphrase", (_label, build) => {
    const { file, passphrase } = build();
    expectFailure(() => decryptExport(file, passphrase), WrongPassphraseError, "That passphrase is incorrect.");
  });

  it("refuses a file with an unsupported KDF", () => {
    const file = { ...sealed, kdf: { ...sealed.kdf, alg: "argon2i13" as "argon2id13" } };
    expectFailure(() => decryptExport(file, PASSPHRASE), KeyMaterialError, "Unsupported KDF argon2i13");
  });

  it.each([
    ["not JSON", new TextEncoder().encode("plain words"), SyntaxError],
    ["not UTF-8", Uint8Array.of(0x7b, 0xff, 0x7d), TypeError],
  ])("lets the error of an opened text that is %s through", (_label, plaintext, errorClass) => {
    const key = derivePassphraseKey(PASSPHRASE, sealed.kdf);
    const { nonce, ciphertext } = aeadSeal(key, plaintext, EXPORT_AAD);
    expect(() => decryptExport({ ...sealed, nonce, data: ciphertext }, PASSPHRASE)).toThrow(errorClass);
  });
});
