import type { ServerContext } from "../context";
import { digest, randomToken } from "../security/secrets";

export type OneTimeCodeKind = "browser_sign_in" | "web_handoff";

const LIFETIME_MS: Record<OneTimeCodeKind, number> = {
  browser_sign_in: 60_000,
  web_handoff: 120_000,
};

/** A short-lived code that stands for a signed-in user until it is redeemed once. */
export function issueOneTimeCode(ctx: ServerContext, kind: OneTimeCodeKind, userId: string, codeChallenge: string | null = null): string {
  const code = randomToken();
  ctx.db
    .prepare("INSERT INTO one_time_codes (code_hash, kind, user_id, code_challenge, expires_at) VALUES (?, ?, ?, ?, ?)")
    .run(digest(code), kind, userId, codeChallenge, ctx.clock() + LIFETIME_MS[kind]);
  return code;
}

/** Redeems a code: whatever happens next, it never works again. Null when unknown, expired or of another kind. */
export function redeemOneTimeCode(
  ctx: ServerContext,
  kind: OneTimeCodeKind,
  code: string,
): { userId: string; codeChallenge: string | null } | null {
  const row = ctx.db
    .prepare("DELETE FROM one_time_codes WHERE code_hash = ? RETURNING kind, user_id, code_challenge, expires_at")
    .get(digest(code)) as { kind: string; user_id: string; code_challenge: string | null; expires_at: number } | undefined;
  if (!row || row.kind !== kind || row.expires_at <= ctx.clock()) return null;
  return { userId: row.user_id, codeChallenge: row.code_challenge };
}
