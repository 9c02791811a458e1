import type { OAuth2Token } from "@velorn/shared";

const MINUTE_MS = 60_000;

/** How long a token is still good for, in the words the token lists and dialogs use. */
export function tokenExpiryText(token: Pick<OAuth2Token, "expiresAt">, now: number): string {
  if (token.expiresAt === undefined) return "No expiry";
  if (token.expiresAt <= now) return "Expired";
  const minutes = Math.round((token.expiresAt - now) / MINUTE_MS);
  if (minutes < 60) return `Expires in ${minutes} min`;
  return `Expires ${new Date(token.expiresAt).toLocaleString()}`;
}

