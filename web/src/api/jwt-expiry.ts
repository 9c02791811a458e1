import { base64ToBytes } from "@velorn/shared";
import { bytesToJson } from "@velorn/shared/crypto/json-bytes";

/** Renew the access token when it has less than this left, so that no call is sent with a dying one. */
export const REFRESH_MARGIN_MS = 60_000;

/**
 * When the access token expires, in milliseconds since the epoch, read from its `exp` claim; null for
 * anything that is not a JWT with a numeric `exp`. The signature is the server's to check, not ours.
 */
export function jwtExpiryMs(token: string): number | null {
  const payload = token.split(".")[1];
  if (payload === undefined) return null;
  try {
    const base64 = payload.replace(/-/g, "+").replace(/_/g, "/");
    const claims = bytesToJson(base64ToBytes(base64.padEnd(Math.ceil(base64.length / 4) * 4, "=")));
    const exp = typeof claims === "object" && claims !== null ? (claims as { exp?: unknown }).exp : undefined;
    return typeof exp === "number" && Number.isFinite(exp) ? exp * 1000 : null;
  } catch {
    return null;
  }
}

/** True when the token's expiry is known and lies less than the margin ahead (or already past). */
export function needsRenewal(token: string, nowMs: number): boolean {
  const expiry = jwtExpiryMs(token);
  return expiry !== null && expiry - nowMs < REFRESH_MARGIN_MS;
}
