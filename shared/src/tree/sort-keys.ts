import { generateKeyBetween } from "fractional-indexing";

/** The digits of a sort key, in ascending character-code order, so keys compare as plain strings. */
export const SORT_KEY_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

const SMALLEST_INTEGER_PART = "A" + "0".repeat(26);

function invalidKey(key: string): Error {
  return new Error(`invalid order key: ${key}`);
}

/** Length of the integer part that a head letter announces: a/Z give 2, z/A give 27. */
function integerPartLength(head: string): number {
  if (head >= "a" && head <= "z") return head.charCodeAt(0) - 97 + 2;
  if (head >= "A" && head <= "Z") return 90 - head.charCodeAt(0) + 2;
  throw new Error(`invalid order key head: ${head}`);
}

/**
 * Refuses keys that would make the midpoint arithmetic silently wrong. Keys read from the server are
 * not pattern-checked, so a character outside the digits must be caught here rather than being read
 * as a zero.
 */
function assertValidKey(key: string): void {
  if (key === "" || key === SMALLEST_INTEGER_PART) throw invalidKey(key);
  const intLength = integerPartLength(key.charAt(0));
  if (intLength > key.length) throw invalidKey(key);
  for (const char of key) {
    if (!SORT_KEY_DIGITS.includes(char)) throw invalidKey(key);
  }
  if (key.length > intLength && key.endsWith("0")) throw invalidKey(key);
}

/** Whether `keyBetween` takes the key: another client may have stored one that breaks the format. */
export function isOrderKey(key: string): boolean {
  try {
    assertValidKey(key);
    return true;
  } catch {
    return false;
  }
}

/** A new key strictly between `lower` and `upper` (null for an open end); the two may come in either order. */
export function keyBetween(lower: string | null, upper: string | null): string {
  if (lower !== null) assertValidKey(lower);
  if (upper !== null) assertValidKey(upper);
  if (lower !== null && lower === upper) {
    throw new Error(`no order key lies between two equal keys: ${lower}`);
  }
  return generateKeyBetween(lower, upper);
}

/** A key after the largest of `keys` (plain string order); "a0" for an empty list. */
export function keyAfterAll(keys: readonly string[]): string {
  let largest: string | null = null;
  for (const key of keys) if (largest === null || key > largest) largest = key;
  return keyBetween(largest, null);
}

/** A key before the smallest of `keys` (plain string order); "a0" for an empty list. */
export function keyBeforeAll(keys: readonly string[]): string {
  let smallest: string | null = null;
  for (const key of keys) if (smallest === null || key < smallest) smallest = key;
  return keyBetween(null, smallest);
}
