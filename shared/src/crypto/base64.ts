import { cryptoLib } from "./crypto-lib";

/**
 * Standard padded base64 through the crypto library. The library defaults to its URL-safe unpadded
 * variant, so the variant is always named.
 */
export const base64Codec = {
  encode(bytes: Uint8Array): string {
    const lib = cryptoLib();
    return lib.to_base64(bytes, lib.base64_variants.ORIGINAL);
  },
  decode(text: string): Uint8Array {
    const lib = cryptoLib();
    return lib.from_base64(text, lib.base64_variants.ORIGINAL);
  },
};

// String.fromCharCode takes its bytes as call arguments; slicing keeps each call well under the
// engines' argument limits.
const CONVERSION_SLICE = 32_768;

/** Standard padded base64 through the platform, for values that must not depend on the crypto library. */
export function bytesToBase64(bytes: Uint8Array): string {
  const pieces: string[] = [];
  for (let start = 0; start < bytes.length; start += CONVERSION_SLICE) {
    pieces.push(String.fromCharCode(...bytes.subarray(start, start + CONVERSION_SLICE)));
  }
  return btoa(pieces.join(""));
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index++) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

/** base64url without padding (RFC 4648, section 5), as PKCE verifiers, challenges and states use it. */
export const base64UrlNoPad = (bytes: Uint8Array) => bytesToBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
