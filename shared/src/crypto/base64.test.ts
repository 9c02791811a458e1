import { beforeAll, describe, expect, it } from "vitest";
import { base64Codec, base64ToBytes, bytesToBase64 } from "./base64";
import { Base64Bytes, Base64String, base64DecodedLength } from "./base64-schema";
import { constantTimeEqual } from "./constant-time";
import { readyCrypto } from "./testing/ready-crypto";
import type { CryptoLib } from "./crypto-lib";

let lib: CryptoLib;
beforeAll(async () => {
  lib = await readyCrypto();
});

function patternedBytes(length: number): Uint8Array {
  return Uint8Array.from({ length }, (_, index) => (index * 151 + 7) % 256);
}

describe("base64 codecs", () => {
  // Lengths around the 3-byte groups and around the 32,768-byte conversion slice.
  it.each([0, 1, 2, 3, 32_767, 32_768, 32_769, 100_000])("agree with each other at %i bytes", (length) => {
    const bytes = patternedBytes(length);
    const viaLibrary = base64Codec.encode(bytes);
    const viaPlatform = bytesToBase64(bytes);

    expect(viaPlatform).toBe(viaLibrary);
    expect(viaLibrary).toBe(Buffer.from(bytes).toString("base64"));
    expect(base64Codec.decode(viaLibrary)).toEqual(bytes);
    expect(base64ToBytes(viaPlatform)).toEqual(bytes);
  });

  it("uses the standard alphabet with padding, not the URL-safe variant", () => {
    const bytes = Uint8Array.of(0xfb, 0xff, 0xbf, 0xfe);
    expect(base64Codec.encode(bytes)).toBe("+/+//g==");
    expect(base64Codec.decode("+/+//g==")).toEqual(bytes);
  });

  // Stored rows and server envelopes were written and read with the crypto library's codec: the
  // same texts open, and the same texts are refused.
  it.each([
    "", "AA==", "AAA=", "AAAA", "AAAAAA==", "QUI=", "+/+//g==",
    "AB==", "AAB=", "QR==", "A", "AA", "AAA", "AA=", "A===", "====", "=AAA", "AA=A", "AA==AAAA", "AAAA====",
    "AAAAA===", "AAAA\n", " AAAA", "AA\u00c4A", "AA\u0000A", "-_-_", "AA\u0141A",
  ])("decodes %j as the crypto library does", (text) => {
    let expected: Uint8Array | "refused";
    try {
      expected = lib.from_base64(text, lib.base64_variants.ORIGINAL);
    } catch {
      expected = "refused";
    }
    let actual: Uint8Array | "refused";
    try {
      actual = base64Codec.decode(text);
    } catch {
      actual = "refused";
    }
    expect(actual).toEqual(expected);
  });

  it("decodes into a given buffer when the bytes fit, and into an array of its own when not", () => {
    const buffer = new Uint8Array(4).fill(9);
    const fits = base64Codec.decodeInto("QUI=", buffer);
    expect(Array.from(fits)).toEqual([65, 66]);
    expect(fits.buffer).toBe(buffer.buffer);
    const tooLong = base64Codec.decodeInto("QUJDREVG", buffer);
    expect(Array.from(tooLong)).toEqual([65, 66, 67, 68, 69, 70]);
    expect(tooLong.buffer).not.toBe(buffer.buffer);
    expect(() => base64Codec.decodeInto("QR==", buffer)).toThrow();
  });

  it("encodes and decodes random bytes of every small length as the crypto library does", () => {
    for (let length = 0; length < 200; length++) {
      const bytes = lib.randombytes_buf(length);
      const text = base64Codec.encode(bytes);
      expect(text).toBe(lib.to_base64(bytes, lib.base64_variants.ORIGINAL));
      expect(base64Codec.decode(text)).toEqual(bytes);
    }
  });
});

describe("Base64String", () => {
  it.each(["", "AA==", "AAA=", "AAAA", "+/+//g==", "AB=="])("accepts %j", (text) => {
    expect(Base64String.parse(text)).toBe(text);
  });

  it.each(["A", "AA", "AA=", "AAAA=", "-_-_", "AA==AAAA", "AA AA", "=", "====", "A===", "AA=A", "AAAAAA=A", "AA\u00c4A", "AAAA\n"])("refuses %j with its message", (text) => {
    const result = Base64String.safeParse(text);
    expect(result.error?.issues.map((issue) => issue.message)).toEqual(["Invalid base64"]);
  });
});

describe("Base64Bytes", () => {
  it.each([
    ["", 0],
    ["AA==", 1],
    ["AAA=", 2],
    ["AAAA", 3],
    ["AAAAAA==", 4],
  ])("counts the bytes of %j as %i", (text, length) => {
    expect(base64DecodedLength(text)).toBe(length);
    expect(base64DecodedLength(text)).toBe(Buffer.from(text, "base64").length);
  });

  it("accepts exactly n bytes and names n otherwise", () => {
    const sixteen = Base64Bytes(16);
    expect(sixteen.safeParse(Buffer.alloc(16).toString("base64")).success).toBe(true);
    for (const wrong of [15, 17]) {
      const result = sixteen.safeParse(Buffer.alloc(wrong).toString("base64"));
      expect(result.error?.issues.map((issue) => issue.message)).toEqual(["Must be 16 bytes"]);
    }
  });

  it("reports bad base64 alone, without a length complaint", () => {
    const result = Base64Bytes(16).safeParse("not base64!");
    expect(result.error?.issues.map((issue) => issue.message)).toEqual(["Invalid base64"]);
  });
});

describe("constantTimeEqual", () => {
  it.each([
    [[], [], true],
    [[1, 2, 3], [1, 2, 3], true],
    [[1, 2, 3], [1, 2, 4], false],
    [[0, 2, 3], [1, 2, 3], false],
    [[1, 2], [1, 2, 3], false],
    [[1, 2, 3], [1, 2], false],
  ])("%j and %j: %s", (a, b, equal) => {
    expect(constantTimeEqual(Uint8Array.from(a), Uint8Array.from(b))).toBe(equal);
  });
});
