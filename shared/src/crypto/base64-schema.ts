import { z } from "zod";
import { isPaddedBase64 } from "./base64";

/** Standard padded base64 (RFC 4648 alphabet, "=" padding); the empty text is valid. */
export const Base64String = z.string().refine(isPaddedBase64, { message: "Invalid base64", abort: true });

/** Byte length encoded by a text that already matches `Base64String`, without decoding it. */
export function base64DecodedLength(text: string): number {
  const padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  return (text.length / 4) * 3 - padding;
}

/** Base64 text that must decode to exactly `n` bytes. */
export function Base64Bytes(n: number) {
  return Base64String.refine((text) => base64DecodedLength(text) === n, { message: `Must be ${n} bytes` });
}
