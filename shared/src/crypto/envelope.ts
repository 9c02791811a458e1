import { aeadOpen, aeadSeal } from "./aead";
import { base64ToBytes } from "./base64";
import type { Envelope, EnvelopeV1 } from "./envelope-schema";
import { EnvelopeAuthenticationError, EnvelopeDecodeError } from "./errors";
import { bytesToJson, jsonText, Utf8Scratch } from "./json-bytes";

const plaintextBytes = new Utf8Scratch();

/**
 * Seals a value under a key, bound to its place by the additional data. `nonce` exists only so fixed
 * test vectors can be reproduced; every real seal draws a fresh one.
 */
export function sealEnvelope(
  key: Uint8Array,
  keyVersion: number,
  additionalData: string,
  value: unknown,
  nonce?: Uint8Array,
): EnvelopeV1 {
  const sealed = plaintextBytes.with(jsonText(value), (plaintext) => aeadSeal(key, plaintext, additionalData, nonce));
  return { v: 1, kv: keyVersion, nonce: sealed.nonce, data: sealed.ciphertext };
}

export function openEnvelope(key: Uint8Array, additionalData: string, envelope: Envelope): unknown {
  if (envelope.v !== 1) throw new EnvelopeDecodeError(`Expected a v1 envelope, got v${envelope.v}`);
  const plaintext = aeadOpen(key, { nonce: envelope.nonce, ciphertext: envelope.data }, additionalData);
  if (!plaintext) throw new EnvelopeAuthenticationError();
  try {
    return bytesToJson(plaintext);
  } catch (cause) {
    throw new EnvelopeDecodeError("Decrypted data is not valid JSON", { cause });
  }
}

export function decodePlainEnvelope(envelope: Envelope): unknown {
  if (envelope.v !== 0) throw new EnvelopeDecodeError(`Unsupported envelope version ${envelope.v}`);
  try {
    return bytesToJson(base64ToBytes(envelope.data));
  } catch (cause) {
    throw new EnvelopeDecodeError("Envelope data is not valid base64 JSON", { cause });
  }
}
