import { ENVELOPE_DATA_MAX } from "../crypto/envelope-limits";
import { jsonToBytes } from "../crypto/json-bytes";

/** Bytes the cipher appends to every plaintext. */
const AEAD_TAG_BYTES = 16;

/** Length of the base64 `data` text of an envelope sealing `plaintextBytes` bytes. */
export function sealedDataLength(plaintextBytes: number): number {
  return 4 * Math.ceil((plaintextBytes + AEAD_TAG_BYTES) / 3);
}

/** The one size rule: sealed `data` must fit what a server reply may carry. */
export function sealedDataFits(dataLength: number): boolean {
  return dataLength <= ENVELOPE_DATA_MAX;
}

/**
 * Whether `value`, once sealed, still fits the envelope size that server replies may carry. The server
 * accepts larger uploads but every later reply holding them would fail validation, so an edit that
 * fails this check must be refused before it is queued.
 */
export function sealedSizeFits(value: unknown): boolean {
  return sealedDataFits(sealedDataLength(jsonToBytes(value).length));
}
