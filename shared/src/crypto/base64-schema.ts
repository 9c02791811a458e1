import { z } from "zod";

// Each group of four spelled out: with a counted repeat inside the outer one, the regular
// expression engine checks every reply's envelopes about three times slower.
const CHAR = "[A-Za-z0-9+/]";
const BASE64_PATTERN = new RegExp(`^(?:${CHAR}${CHAR}${CHAR}${CHAR})*(?:${CHAR}{2}==|${CHAR}{3}=)?$`);

/** Standard padded base64 (RFC 4648 alphabet, "=" padding); the empty text is valid. */
export const Base64String = z.string().regex(BASE64_PATTERN, { message: "Invalid base64", abort: true });

/** Byte length encoded by a text that already matches `Base64String`, without decoding it. */
export function base64DecodedLength(text: string): number {
  const padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  return (text.length / 4) * 3 - padding;
}

/** Base64 text that must decode to exactly `n` bytes. */
export function Base64Bytes(n: number) {
  return Base64String.refine((text) => base64DecodedLength(text) === n, { message: `Must be ${n} bytes` });
}
