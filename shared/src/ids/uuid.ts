// UUIDs generated in the page and its workers, from the platform's secure random source.
import { bytesToHex } from "@noble/hashes/utils.js";

export type RandomBytes = (length: number) => Uint8Array;

export const secureRandomBytes: RandomBytes = (length) => crypto.getRandomValues(new Uint8Array(length));

/**
 * Random bytes for the many small draws of ids and nonces, taken from a pool that is filled from the
 * secure source a few kilobytes at a time: one call into the source costs more than making an id.
 * Every byte is handed out once and wiped from the pool as it goes.
 */
const POOL_BYTES = 4096;
let pool: Uint8Array = new Uint8Array(0);
let poolOffset = 0;

export const pooledRandomBytes: RandomBytes = (length) => {
  if (length > POOL_BYTES / 16) return secureRandomBytes(length);
  if (poolOffset + length > pool.length) {
    pool = secureRandomBytes(POOL_BYTES);
    poolOffset = 0;
  }
  const bytes = pool.slice(poolOffset, poolOffset + length);
  pool.fill(0, poolOffset, poolOffset + length);
  poolOffset += length;
  return bytes;
};

function canonical(bytes: Uint8Array): string {
  const hex = bytesToHex(bytes);
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** A random version-4 UUID (RFC 9562) in lower-case canonical text. */
export function uuidV4(randomBytes: RandomBytes = pooledRandomBytes): string {
  const bytes = randomBytes(16);
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  return canonical(bytes);
}

/** A new `EntityId`: a time-ordered version-7 UUID (RFC 9562) in lower-case canonical text. */
export function newEntityId(nowMs: number = Date.now(), randomBytes: RandomBytes = pooledRandomBytes): string {
  const bytes = randomBytes(16);
  let time = Math.max(0, Math.floor(nowMs));
  for (let index = 5; index >= 0; index--) {
    bytes[index] = time % 256;
    time = Math.floor(time / 256);
  }
  bytes[6] = (bytes[6]! & 0x0f) | 0x70;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  return canonical(bytes);
}
