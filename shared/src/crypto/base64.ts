const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const PAD = 0x3d;
const SEXTET_CHARS = Uint8Array.from(ALPHABET, (char) => char.charCodeAt(0));
/** Character code (below 128) to its 6-bit value, -1 for anything outside the alphabet. */
const SEXTET_VALUES = (() => {
  const values = new Int8Array(128).fill(-1);
  for (let index = 0; index < ALPHABET.length; index++) values[ALPHABET.charCodeAt(index)] = index;
  return values;
})();
// The output is ASCII, which every single-byte decoder reads the same way.
const asciiText = new TextDecoder("latin1");
// Encoded text that fits is written here and read out as a string: encoding row after row, a new byte
// array for each text costs more than the encoding. Zeroed after each use, since keys pass through.
const encodeScratch = new Uint8Array(65_536);

function sextet(text: string, index: number): number {
  const code = text.charCodeAt(index);
  return code < 128 ? SEXTET_VALUES[code]! : -1;
}

/**
 * Whether the text is standard padded base64: groups of four characters of the alphabet, the last
 * one ending in at most two "=". Unused bits are not looked at. A plain loop: a regular expression
 * takes about three times as long on each envelope of a reply.
 */
export function isPaddedBase64(text: string): boolean {
  if (text.length % 4 !== 0) return false;
  let end = text.length;
  if (end > 0 && text.charCodeAt(end - 1) === PAD) end -= text.charCodeAt(end - 2) === PAD ? 2 : 1;
  for (let index = 0; index < end; index++) if (sextet(text, index) < 0) return false;
  return true;
}

function invalidBase64(): TypeError {
  return new TypeError("Invalid base64");
}

/** Standard padded base64 (RFC 4648 alphabet, "=" padding). */
export function bytesToBase64(bytes: Uint8Array): string {
  const length = Math.ceil(bytes.length / 3) * 4;
  const out = length <= encodeScratch.length ? encodeScratch : new Uint8Array(length);
  let at = 0;
  let index = 0;
  for (; index + 2 < bytes.length; index += 3) {
    const group = (bytes[index]! << 16) | (bytes[index + 1]! << 8) | bytes[index + 2]!;
    out[at++] = SEXTET_CHARS[group >> 18]!;
    out[at++] = SEXTET_CHARS[(group >> 12) & 63]!;
    out[at++] = SEXTET_CHARS[(group >> 6) & 63]!;
    out[at++] = SEXTET_CHARS[group & 63]!;
  }
  const rest = bytes.length - index;
  if (rest > 0) {
    const group = (bytes[index]! << 16) | (rest === 2 ? bytes[index + 1]! << 8 : 0);
    out[at++] = SEXTET_CHARS[group >> 18]!;
    out[at++] = SEXTET_CHARS[(group >> 12) & 63]!;
    out[at++] = rest === 2 ? SEXTET_CHARS[(group >> 6) & 63]! : PAD;
    out[at++] = PAD;
  }
  const text = asciiText.decode(out.subarray(0, length));
  if (out === encodeScratch) out.fill(0, 0, length);
  return text;
}

/**
 * The bytes of standard padded base64 in its one canonical form: whole groups of four, exactly the
 * padding the length needs, unused bits zero, nothing else around it. Any other text throws.
 */
function canonicalBase64ToBytes(text: string, into?: Uint8Array): Uint8Array {
  const length = text.length;
  if (length % 4 !== 0) throw invalidBase64();
  const padding = length === 0 || text.charCodeAt(length - 1) !== PAD ? 0 : text.charCodeAt(length - 2) === PAD ? 2 : 1;
  const size = (length / 4) * 3 - padding;
  const bytes = into && into.length >= size ? into.subarray(0, size) : new Uint8Array(size);
  const whole = padding === 0 ? length : length - 4;
  let at = 0;
  for (let index = 0; index < whole; index += 4) {
    const a = sextet(text, index);
    const b = sextet(text, index + 1);
    const c = sextet(text, index + 2);
    const d = sextet(text, index + 3);
    if ((a | b | c | d) < 0) throw invalidBase64();
    const group = (a << 18) | (b << 12) | (c << 6) | d;
    bytes[at++] = group >> 16;
    bytes[at++] = (group >> 8) & 255;
    bytes[at++] = group & 255;
  }
  if (padding > 0) {
    const a = sextet(text, whole);
    const b = sextet(text, whole + 1);
    const c = padding === 1 ? sextet(text, whole + 2) : 0;
    if ((a | b | c) < 0 || (padding === 2 ? b & 15 : c & 3) !== 0) throw invalidBase64();
    bytes[at++] = (a << 2) | (b >> 4);
    if (padding === 1) bytes[at] = ((b & 15) << 4) | (c >> 2);
  }
  return bytes;
}

/**
 * Standard padded base64 for nonces, ciphertexts, salts and public keys. Decoding takes only the
 * canonical form, so one value has one text; it runs for every sealed row, in plain script, since
 * the crypto library's constant-time codec costs more than the sealing itself on small rows.
 */
export const base64Codec = {
  encode: bytesToBase64,
  decode: (text: string): Uint8Array => canonicalBase64ToBytes(text),
  /** As `decode`, into the start of `buffer` when the bytes fit (a view of it is returned), else into a new array. */
  decodeInto: (text: string, buffer: Uint8Array): Uint8Array => canonicalBase64ToBytes(text, buffer),
};

/**
 * Through the platform's decoder, which also takes text without padding or with white space: for
 * texts the host and other services write, such as response bodies.
 */
export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index++) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

/** base64url without padding (RFC 4648, section 5), as PKCE verifiers, challenges and states use it. */
export const base64UrlNoPad = (bytes: Uint8Array) => bytesToBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
