import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { base64Codec } from "./base64";
import type { CryptoLib } from "./crypto-lib";
import { InvalidRecoveryKeyError } from "./errors";
import { UpdateRecoveryRequest, type UserKeyRecordDto } from "./key-records";
import { privateKeyMatches } from "./key-pair";
import { recoveryFile } from "./recovery-file";
import { deriveRecoverySubkeys, makeRecoveryWrap, regenerateRecoveryWrap } from "./recovery-key";
import { isRecoveryWord, isValidRecoveryKey, recoverySecretFromWords, recoveryWordsOf, splitRecoveryWords } from "./recovery-words";
import { expectFailure } from "./testing/expect-failure";
import { readyCrypto } from "./testing/ready-crypto";
import { generate, unwrapWithRecovery } from "./user-keys";

let lib: CryptoLib;
beforeAll(async () => {
  lib = await readyCrypto();
});
afterEach(() => {
  vi.restoreAllMocks();
});

const ZERO_WORDS = [...Array<string>(23).fill("abandon"), "art"];
const ONES_WORDS = [...Array<string>(23).fill("zoo"), "vote"];

describe("Recovery Key words", () => {
  it.each([
    [0x00, ZERO_WORDS],
    [0xff, ONES_WORDS],
  ])("spell 32 bytes of 0x%s as the standard English mnemonic", (byte, words) => {
    const secret = new Uint8Array(32).fill(byte);
    expect(recoveryWordsOf(secret)).toEqual(words);
    expect(recoverySecretFromWords(words)).toEqual(secret);
  });

  it("are split from typed text whatever the case and white space", () => {
    expect(splitRecoveryWords("  Abandon\tART\n\n zoo  ")).toEqual(["abandon", "art", "zoo"]);
    expect(splitRecoveryWords(["  Abandon ", "art zoo", ""])).toEqual(["abandon", "art", "zoo"]);
    expect(splitRecoveryWords(" \n\t ")).toEqual([]);
  });

  it.each([
    ["abandon", true],
    [" ZOO ", true],
    ["velorn", false],
    ["", false],
    ["abandon art", false],
  ])("%j is a list word: %s", (word, known) => {
    expect(isRecoveryWord(word)).toBe(known);
  });

  it.each([
    ["the clean text", ZERO_WORDS.join(" "), true],
    ["capitals, tabs and line breaks", ZERO_WORDS.map((word, index) => (index % 2 ? word.toUpperCase() : word)).join("\t\n  "), true],
    ["a list of words", ONES_WORDS, true],
    ["23 words", ZERO_WORDS.slice(1), false],
    ["25 words", [...ZERO_WORDS, "abandon"], false],
    ["a valid 12-word phrase", [...Array<string>(11).fill("abandon"), "about"], false],
    ["a broken checksum", [...Array<string>(23).fill("abandon"), "zoo"], false],
    ["an unknown word", [...ZERO_WORDS.slice(0, 23), "velorn"], false],
  ])("%s: valid %s", (_label, input, valid) => {
    expect(isValidRecoveryKey(input)).toBe(valid);
  });
});

describe("deriveRecoverySubkeys", () => {
  it("gives two different 32-byte subkeys, the same every time", () => {
    const secret = new Uint8Array(32).fill(7);
    const first = deriveRecoverySubkeys(secret);

    expect(first.wrapKey).toHaveLength(32);
    expect(first.checkValue).toHaveLength(32);
    expect(first.wrapKey).not.toEqual(first.checkValue);
    expect(deriveRecoverySubkeys(secret)).toEqual(first);
    expect(deriveRecoverySubkeys(new Uint8Array(32).fill(8)).checkValue).not.toEqual(first.checkValue);
  });
});

describe("makeRecoveryWrap", () => {
  it("makes a new Recovery Key each time, wrapped for the account", () => {
    const { privateKey } = lib.crypto_box_keypair();
    const first = makeRecoveryWrap("user-1", privateKey);
    const second = regenerateRecoveryWrap("user-1", privateKey);

    expect(UpdateRecoveryRequest.parse(first)).toEqual({
      privateKeyByRecovery: first.privateKeyByRecovery,
      recoveryKeyCheck: first.recoveryKeyCheck,
    });
    expect(isValidRecoveryKey(first.recoveryWords)).toBe(true);
    expect(first.recoveryWords).not.toEqual(second.recoveryWords);
    expect(first.recoveryKeyCheck).not.toBe(second.recoveryKeyCheck);
  });
});

describe("unwrapWithRecovery", () => {
  const USER = "user-1";
  let record: UserKeyRecordDto;
  let words: string[];
  let privateKey: Uint8Array;

  beforeAll(() => {
    const generated = generate(USER, "a long enough passphrase");
    ({ privateKey, recoveryWords: words } = generated);
    record = { ...generated, keyVersion: 1 };
  });

  it.each([
    ["the clean words", () => words.join(" ")],
    ["capitals", () => words.join(" ").toUpperCase()],
    ["tabs, line breaks and extra blanks", () => `\n  ${words.join("\t \n")}  \n`],
    ["a list of words", () => words],
  ])("opens the private key from %s", (_label, input) => {
    const opened = unwrapWithRecovery(USER, record, input());
    expect(opened).toEqual(privateKey);
    expect(privateKeyMatches(opened, record.publicKey)).toBe(true);
  });

  // None of these can be the account's Recovery Key, and the words alone tell so.
  it.each([
    ["23 words", () => words.slice(1)],
    ["25 words", () => [...words, "abandon"]],
    ["a valid 12-word phrase", () => [...Array<string>(11).fill("abandon"), "about"]],
    ["a broken checksum", () => [...Array<string>(23).fill("abandon"), "zoo"]],
    ["an unknown word", () => [...words.slice(0, 23), "velorn"]],
    ["nothing at all", () => "  "],
  ])("refuses %s without deriving or decrypting anything", (_label, input) => {
    const derive = vi.spyOn(lib, "crypto_kdf_derive_from_key");
    const decrypt = vi.spyOn(lib, "crypto_aead_xchacha20poly1305_ietf_decrypt");

    expectFailure(() => unwrapWithRecovery(USER, record, input()), InvalidRecoveryKeyError, "This Recovery Key is not valid.");
    expect(derive).not.toHaveBeenCalled();
    expect(decrypt).not.toHaveBeenCalled();
  });

  it("refuses another account's Recovery Key at the check value, before any decryption", () => {
    const otherWords = makeRecoveryWrap(USER, lib.crypto_box_keypair().privateKey).recoveryWords;
    const decrypt = vi.spyOn(lib, "crypto_aead_xchacha20poly1305_ietf_decrypt");

    expectFailure(() => unwrapWithRecovery(USER, record, otherWords), InvalidRecoveryKeyError, "This Recovery Key is not valid.");
    expect(decrypt).not.toHaveBeenCalled();
  });

  it.each([
    ["a wrap made for another user", () => ({ user: "user-2", record })],
    [
      "a damaged wrap",
      () => {
        const ciphertext = base64Codec.decode(record.privateKeyByRecovery.ciphertext);
        ciphertext[5]! ^= 0x80;
        const damaged = { ...record.privateKeyByRecovery, ciphertext: base64Codec.encode(ciphertext) };
        return { user: USER, record: { ...record, privateKeyByRecovery: damaged } };
      },
    ],
    [
      "a public key of another key pair",
      () => ({ user: USER, record: { ...record, publicKey: base64Codec.encode(lib.crypto_box_keypair().publicKey) } }),
    ],
    ["a check value that is not base64", () => ({ user: USER, record: { ...record, recoveryKeyCheck: "%%%%" } })],
  ])("refuses %s", (_label, build) => {
    const { user, record: changed } = build();
    expectFailure(() => unwrapWithRecovery(user, changed, words), InvalidRecoveryKeyError, "This Recovery Key is not valid.");
  });
});

describe("recoveryFile", () => {
  it("writes the words numbered, one to a line, ending with a line feed", () => {
    const words = ["alpha", "bravo", "cat", ...Array<string>(20).fill("dog"), "zoo"];
    const text = recoveryFile(words);

    expect(text).toBe(
      [
        "Velorn — Recovery Key",
        "",
        "Keep this file somewhere safe. Anyone with these words and your account can read your data.",
        "",
        " 1. alpha",
        " 2. bravo",
        " 3. cat",
        " 4. dog",
        " 5. dog",
        " 6. dog",
        " 7. dog",
        " 8. dog",
        " 9. dog",
        "10. dog",
        "11. dog",
        "12. dog",
        "13. dog",
        "14. dog",
        "15. dog",
        "16. dog",
        "17. dog",
        "18. dog",
        "19. dog",
        "20. dog",
        "21. dog",
        "22. dog",
        "23. dog",
        "24. zoo",
        "",
      ].join("\n"),
    );
    expect(text.split("\n")).toHaveLength(29);
    expect(text.endsWith("zoo\n")).toBe(true);
  });
});
