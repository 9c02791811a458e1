import sodium from "libsodium-wrappers-sumo";
import { beforeAll, describe, expect, it } from "vitest";
import { ENVELOPE_DATA_MAX } from "../crypto/envelope-limits";
import { Envelope } from "../crypto/envelope-schema";
import { sealedDataLength, sealedSizeFits } from "./sealed-size";

/** The envelope `data` that the real cipher produces for `plaintext`. */
function seal(plaintext: Uint8Array): string {
  const ciphertext = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, null, null, new Uint8Array(24), new Uint8Array(32));
  return sodium.to_base64(ciphertext, sodium.base64_variants.ORIGINAL);
}

const sealedData = (value: unknown) => seal(new TextEncoder().encode(JSON.stringify(value)));

function envelopeOf(value: unknown) {
  return { v: 1, kv: 1, nonce: sodium.to_base64(new Uint8Array(24), sodium.base64_variants.ORIGINAL), data: sealedData(value) };
}

/** The most UTF-8 bytes of JSON text whose sealed envelope still fits a server reply. */
const LARGEST_FITTING_JSON = (ENVELOPE_DATA_MAX / 4) * 3 - 16;

beforeAll(async () => {
  await sodium.ready;
});

describe("sealed size", () => {
  it.each([0, 1, 2, 3, 4, 5, 47, 1000])("predicts the data length of a %i-byte plaintext", (bytes) => {
    expect(sealedDataLength(bytes)).toBe(seal(new Uint8Array(bytes)).length);
  });

  it("accepts the largest payload whose reply still validates and refuses one byte more", () => {
    const fitting = "x".repeat(LARGEST_FITTING_JSON - 2);
    const tooLarge = fitting + "x";

    expect(sealedSizeFits(fitting)).toBe(true);
    expect(Envelope.safeParse(envelopeOf(fitting)).success).toBe(true);

    expect(sealedSizeFits(tooLarge)).toBe(false);
    expect(Envelope.safeParse(envelopeOf(tooLarge)).success).toBe(false);
  });

  it("counts UTF-8 bytes, not characters", () => {
    const twoByteChars = "é".repeat((LARGEST_FITTING_JSON - 2) / 2);
    expect(sealedSizeFits(twoByteChars)).toBe(true);
    expect(sealedSizeFits(twoByteChars + "é")).toBe(false);
    expect(sealedSizeFits({ body: "€".repeat(700_000) })).toBe(false);
    expect(sealedSizeFits({ body: "e".repeat(700_000) })).toBe(true);
  });
});
