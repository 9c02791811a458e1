import { beforeAll, describe, expect, it, vi } from "vitest";
import { base64Codec } from "./base64";
import { decodePlainEnvelope, openEnvelope, sealEnvelope } from "./envelope";
import { ENVELOPE_DATA_MAX } from "./envelope-limits";
import { Envelope, UncappedEnvelope } from "./envelope-schema";
import { EnvelopeDecodeError } from "./errors";
import { AAD_PREFIX, EXPORT_AAD, RECOVERY_KDF_CONTEXT } from "./format-constants";
import { expectFailure } from "./testing/expect-failure";
import { bytesToHex, hexToBytes, readyCrypto } from "./testing/ready-crypto";
import type { CryptoLib } from "./crypto-lib";

let lib: CryptoLib;
beforeAll(async () => {
  lib = await readyCrypto();
});

const KEY = Uint8Array.from({ length: 32 }, (_, index) => index);
const AAD = `${AAD_PREFIX}|local|history|row-1`;

describe("cipher", () => {
  it("reproduces the published XChaCha20-Poly1305 IETF test vector", () => {
    const plaintext = new TextEncoder().encode(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.",
    );
    const key = hexToBytes("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const nonce = hexToBytes("404142434445464748494a4b4c4d4e4f5051525354555657");
    const additionalData = hexToBytes("50515253c0c1c2c3c4c5c6c7");

    const sealed = lib.crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, additionalData, null, nonce, key);

    expect(bytesToHex(sealed)).toBe(
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb" +
        "731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b452" +
        "2f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9" +
        "21f9664c97637da9768812f615c68b13b52e" +
        "c0875924c1c7987947deafd8780acf49",
    );
    expect(lib.crypto_aead_xchacha20poly1305_ietf_decrypt(null, sealed, additionalData, nonce, key)).toEqual(plaintext);
  });
});

describe("fixed format texts", () => {
  it("have the lengths the formats require", () => {
    expect(AAD_PREFIX).toMatch(/^[\x21-\x7e]{3}$/);
    expect(EXPORT_AAD).toHaveLength(10);
    expect(EXPORT_AAD.startsWith(AAD_PREFIX)).toBe(true);
    expect(RECOVERY_KDF_CONTEXT).toMatch(/^[\x21-\x7e]{8}$/);
  });
});

describe("sealEnvelope and openEnvelope", () => {
  it("gives fresh nonces, and both seals open to the value", () => {
    const value = { schemaVersion: 1, name: "Orders", tags: ["a", "é", "😀"] };
    const first = sealEnvelope(KEY, 1, AAD, value);
    const second = sealEnvelope(KEY, 1, AAD, value);

    expect(first.nonce).not.toBe(second.nonce);
    expect(first.data).not.toBe(second.data);
    expect(Envelope.parse(first)).toEqual(first);
    expect(base64Codec.decode(first.nonce)).toHaveLength(24);
    expect(base64Codec.decode(first.data)).toHaveLength(new TextEncoder().encode(JSON.stringify(value)).length + 16);
    expect(openEnvelope(KEY, AAD, first)).toEqual(value);
    expect(openEnvelope(KEY, AAD, second)).toEqual(value);
  });

  it("draws the nonces of many seals from the system's generator in bulk, each one fresh", () => {
    // Every read of the generator, the library's own included, goes through this one call.
    const draws = vi.spyOn(globalThis.crypto, "getRandomValues");
    const seals = 1000;
    const nonces = new Set(Array.from({ length: seals }, (_, row) => sealEnvelope(KEY, 1, `${AAD}${row}`, { row }).nonce));

    expect(nonces.size).toBe(seals);
    // One draw for hundreds of rows, not one per row nor one per four bytes.
    expect(draws.mock.calls.length).toBeLessThanOrEqual(seals / 100);
    for (const nonce of nonces) expect(base64Codec.decode(nonce)).toHaveLength(24);
  });

  it("keeps the key version it was given", () => {
    expect(sealEnvelope(KEY, 7, AAD, null).kv).toBe(7);
  });

  it("refuses values that have no JSON text", () => {
    expect(() => sealEnvelope(KEY, 1, AAD, undefined)).toThrow(TypeError);
  });

  it("refuses a version-0 envelope", () => {
    const plain = { v: 0 as const, data: btoa("{}") };
    expectFailure(() => openEnvelope(KEY, AAD, plain), EnvelopeDecodeError, "Expected a v1 envelope, got v0");
  });

  it.each([
    ["not JSON", new TextEncoder().encode("not json")],
    ["empty", new Uint8Array(0)],
    ["invalid UTF-8", Uint8Array.of(0x22, 0xff, 0xfe, 0x22)],
    ["truncated JSON", new TextEncoder().encode('{"a":')],
  ])("reports a %s plaintext as not valid JSON", (_label, plaintext) => {
    const nonce = lib.randombytes_buf(24);
    const ciphertext = lib.crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, AAD, null, nonce, KEY);
    const envelope = { v: 1 as const, kv: 1, nonce: base64Codec.encode(nonce), data: base64Codec.encode(ciphertext) };

    const failure = expectFailure(() => openEnvelope(KEY, AAD, envelope), EnvelopeDecodeError, "Decrypted data is not valid JSON");
    expect(failure.cause).toBeInstanceOf(Error);
  });
});

describe("decodePlainEnvelope", () => {
  const encode = (text: string) => Buffer.from(text, "utf8").toString("base64");

  it("decodes the base64 JSON text of a version-0 envelope", () => {
    expect(decodePlainEnvelope({ v: 0, data: encode('{"name":"é"}') })).toEqual({ name: "é" });
  });

  it("refuses other versions", () => {
    const sealed = sealEnvelope(KEY, 1, AAD, {});
    expectFailure(() => decodePlainEnvelope(sealed), EnvelopeDecodeError, "Unsupported envelope version 1");
  });

  it.each([
    ["bad base64", "@@@@"],
    ["not JSON", encode("nope")],
    ["invalid UTF-8", Buffer.from([0x22, 0xc3, 0x22]).toString("base64")],
  ])("refuses %s", (_label, data) => {
    expectFailure(() => decodePlainEnvelope({ v: 0, data }), EnvelopeDecodeError, "Envelope data is not valid base64 JSON");
  });
});

describe("Envelope schemas", () => {
  const nonce = "A".repeat(32);

  it("drops keys that do not belong to the record's version", () => {
    expect(Envelope.parse({ v: 1, kv: 2, nonce, data: "AAAA", extra: true })).toEqual({ v: 1, kv: 2, nonce, data: "AAAA" });
    expect(Envelope.parse({ v: 0, kv: 2, nonce, data: "AAAA" })).toEqual({ v: 0, data: "AAAA" });
  });

  it.each([
    ["a nonce of 31 characters", { v: 1, kv: 1, nonce: "A".repeat(31), data: "" }],
    ["a nonce of 33 characters", { v: 1, kv: 1, nonce: "A".repeat(33), data: "" }],
    ["a padded nonce of 22 bytes", { v: 1, kv: 1, nonce: `${"A".repeat(30)}==`, data: "" }],
    ["kv 0", { v: 1, kv: 0, nonce, data: "" }],
    ["a fractional kv", { v: 1, kv: 1.5, nonce, data: "" }],
    ["no kv", { v: 1, nonce, data: "" }],
    ["data that is not base64", { v: 1, kv: 1, nonce, data: "A" }],
    ["an unknown version", { v: 2, kv: 1, nonce, data: "" }],
  ])("refuses %s", (_label, record) => {
    expect(Envelope.safeParse(record).success).toBe(false);
    expect(UncappedEnvelope.safeParse(record).success).toBe(false);
  });

  it("caps data in replies but not in request bodies", () => {
    const atCap = { v: 1, kv: 1, nonce, data: "A".repeat(ENVELOPE_DATA_MAX) };
    const overCap = { v: 1, kv: 1, nonce, data: "A".repeat(ENVELOPE_DATA_MAX + 4) };

    expect(Envelope.safeParse(atCap).success).toBe(true);
    expect(Envelope.safeParse(overCap).success).toBe(false);
    expect(Envelope.safeParse({ v: 0, data: overCap.data }).success).toBe(false);
    expect(UncappedEnvelope.safeParse(overCap).success).toBe(true);
  });
});
