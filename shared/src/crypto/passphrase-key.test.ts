import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { base64Codec } from "./base64";
import standard from "libsodium-wrappers";
import { initCrypto, type PassphraseCryptoLib } from "./crypto-lib";
import { KeyMaterialError } from "./errors";
import { KdfParams } from "./key-records";
import { DEFAULT_MEM_LIMIT, DEFAULT_OPS_LIMIT, derivePassphraseKey, newKdfParams, normalizePassphrase } from "./passphrase-key";
import { expectFailure } from "./testing/expect-failure";
import { bytesToHex, readyCrypto } from "./testing/ready-crypto";

let lib: PassphraseCryptoLib;
beforeAll(async () => {
  lib = await readyCrypto();
});
afterEach(() => {
  vi.restoreAllMocks();
});

const SALT_00_0F = Buffer.from(Uint8Array.from({ length: 16 }, (_, index) => index)).toString("base64");
const params = (overrides: Partial<KdfParams> = {}): KdfParams => ({
  alg: "argon2id13",
  salt: SALT_00_0F,
  opsLimit: 3,
  memLimit: 67_108_864,
  ...overrides,
});

describe("derivePassphraseKey", () => {
  it("matches the Argon2id 1.3 known answer at the default cost", () => {
    const key = derivePassphraseKey("correct horse battery staple", params());
    expect(bytesToHex(key)).toBe("0d1a3c6523c8f06e4e0af9c515aa5b5448cfebd6838f2d52c3d8b6ef8ddc3c2e");
  });

  it("gives one key for a passphrase typed with composed or decomposed letters", () => {
    const composed = "Crème brûlée ﬁnale";
    const decomposed = "Cre\u0300me bru\u0302le\u0301e finale";
    expect(composed).not.toBe(decomposed);
    expect(normalizePassphrase(composed)).toBe(normalizePassphrase(decomposed));
    expect(derivePassphraseKey(composed, params())).toEqual(derivePassphraseKey(decomposed, params()));
  });

  const refused: Array<[string, Partial<KdfParams>, string]> = [
    ["another algorithm", { alg: "argon2i13" as "argon2id13" }, "Unsupported KDF argon2i13"],
    ["2 passes", { opsLimit: 2 }, "KDF parameters are outside the allowed range"],
    ["11 passes", { opsLimit: 11 }, "KDF parameters are outside the allowed range"],
    ["a fractional pass count", { opsLimit: 3.5 }, "KDF parameters are outside the allowed range"],
    ["memory one byte short of 64 MiB", { memLimit: 67_108_863 }, "KDF parameters are outside the allowed range"],
    ["2 GiB of memory", { memLimit: 2_147_483_648 }, "KDF parameters are outside the allowed range"],
    ["a salt of 15 bytes", { salt: Buffer.alloc(15).toString("base64") }, "Invalid KDF salt"],
    ["a salt of 17 bytes", { salt: Buffer.alloc(17).toString("base64") }, "Invalid KDF salt"],
    ["a salt that is not base64", { salt: "not base64!" }, "Invalid KDF salt"],
    // The algorithm is checked first, then the cost, then the salt.
    ["everything wrong at once", { alg: "scrypt" as "argon2id13", opsLimit: 99, salt: "" }, "Unsupported KDF scrypt"],
    ["bad cost and bad salt", { memLimit: 1, salt: "" }, "KDF parameters are outside the allowed range"],
  ];

  it.each(refused)("refuses %s before any hashing", (_label, overrides, message) => {
    const hash = vi.spyOn(lib, "crypto_pwhash");
    expectFailure(() => derivePassphraseKey("correct horse battery staple", params(overrides)), KeyMaterialError, message);
    expect(hash).not.toHaveBeenCalled();
  });

  it("accepts the largest allowed pass count", () => {
    const hash = vi.spyOn(lib, "crypto_pwhash");
    expect(derivePassphraseKey("x", params({ opsLimit: 10 }))).toHaveLength(32);
    expect(hash).toHaveBeenCalledOnce();
  });

  it("says where passphrase hashing runs when the page's standard build is the one installed", async () => {
    await standard.ready;
    initCrypto(standard);
    try {
      expect(() => derivePassphraseKey("x", params())).toThrow("Passphrase hashing runs in the key-operations worker, whose library has it");
    } finally {
      initCrypto(lib);
    }
  });
});

describe("newKdfParams", () => {
  it("takes the default cost and a fresh 16-byte salt", () => {
    const first = newKdfParams();
    const second = newKdfParams();

    expect(KdfParams.parse(first)).toEqual(first);
    expect(first).toMatchObject({ alg: "argon2id13", opsLimit: DEFAULT_OPS_LIMIT, memLimit: DEFAULT_MEM_LIMIT });
    expect(base64Codec.decode(first.salt)).toHaveLength(16);
    expect(first.salt).not.toBe(second.salt);
  });
});
