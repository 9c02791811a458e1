import { randomInt } from "node:crypto";
import type { ServerContext } from "../context";
import { badRequest, forbidden, unauthorized } from "../http/api-error";
import { RATE_RULES } from "../security/rate-limiter";
import { digest, randomToken } from "../security/secrets";
import { matchTotp } from "../security/totp";
import type { UserRow } from "./users";

const RECOVERY_ALPHABET = "abcdefghijklmnopqrstuvwxyz234567";
const RECOVERY_CODE_COUNT = 10;
const CHALLENGE_TTL_MS = 10 * 60_000;
const CHALLENGE_ATTEMPTS = 5;

function recoveryCode(): string {
  const pick = () => RECOVERY_ALPHABET[randomInt(RECOVERY_ALPHABET.length)];
  return `${Array.from({ length: 4 }, pick).join("")}-${Array.from({ length: 4 }, pick).join("")}`;
}

/** Replaces the user's recovery codes with ten new ones and gives them; only their digests are kept. */
export function replaceRecoveryCodes(ctx: ServerContext, userId: string): string[] {
  const codes = Array.from({ length: RECOVERY_CODE_COUNT }, recoveryCode);
  ctx.db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").run(userId);
  const insert = ctx.db.prepare("INSERT OR IGNORE INTO recovery_codes (user_id, code_hash) VALUES (?, ?)");
  for (const code of codes) insert.run(userId, digest(`recovery:${code}`));
  return codes;
}

/** Checks an authenticator code against `secret`, remembering its time step so it works only once. */
export function checkTotp(ctx: ServerContext, user: UserRow, secret: string, code: string): boolean {
  const step = matchTotp(secret, code, ctx.clock(), user.totp_last_step);
  if (step === null) return false;
  ctx.db.prepare("UPDATE users SET totp_last_step = ? WHERE id = ?").run(step, user.id);
  return true;
}

/** Spends one unused recovery code. */
export function spendRecoveryCode(ctx: ServerContext, userId: string, code: string): boolean {
  const normalised = code.trim().toLowerCase();
  return (
    ctx.db.prepare("DELETE FROM recovery_codes WHERE user_id = ? AND code_hash = ?").run(userId, digest(`recovery:${normalised}`))
      .changes === 1
  );
}

/** An authenticator code or a recovery code of a user who has two-factor on. */
export function checkSecondFactor(ctx: ServerContext, user: UserRow, code: string): boolean {
  if (user.totp_secret === null) return false;
  return /^\d{6}$/.test(code) ? checkTotp(ctx, user, user.totp_secret, code) : spendRecoveryCode(ctx, user.id, code);
}

/**
 * Counts one second-factor attempt at sign-in against the account, and refuses with `RATE_LIMITED` once too
 * many went wrong; `forgiveSecondFactor` after a right code starts the count afresh.
 */
export function countSecondFactorAttempt(ctx: ServerContext, userId: string): void {
  ctx.limiter.consume(`second-factor:${userId}`, RATE_RULES.secondFactor);
}

export function forgiveSecondFactor(ctx: ServerContext, userId: string): void {
  ctx.limiter.reset(`second-factor:${userId}`);
}

/**
 * A password reset by mailed code has proved only the mailbox; the mailbox must not also be the second factor.
 * When the account has an authenticator, e-mailed second-factor codes stay off until a sign-in completes with
 * the authenticator or a recovery code.
 */
export function turnEmailedCodesOffAfterReset(ctx: ServerContext, user: UserRow): void {
  if (user.totp_secret !== null) ctx.db.prepare("UPDATE users SET mfa_email_off = 1 WHERE id = ?").run(user.id);
}

/** After a sign-in completed with the authenticator or a recovery code. */
export function turnEmailedCodesOn(ctx: ServerContext, userId: string): void {
  ctx.db.prepare("UPDATE users SET mfa_email_off = 0 WHERE id = ? AND mfa_email_off = 1").run(userId);
}

export function emailedCodesOff(user: UserRow): boolean {
  return user.totp_secret !== null && user.mfa_email_off === 1;
}

export const emailedCodesRefused = () =>
  forbidden("E-mailed codes are off after a password reset; use your authenticator app or a recovery code.", { reason: "email_codes_off" });

export const wrongCode = () => badRequest("INVALID_CODE", "That code is incorrect.");

/** The token a password sign-in hands out when a second factor is still due. */
export function startMfaChallenge(ctx: ServerContext, userId: string): string {
  const token = randomToken();
  ctx.db
    .prepare("INSERT INTO mfa_challenges (token_hash, user_id, expires_at, attempts_left) VALUES (?, ?, ?, ?)")
    .run(digest(token), userId, ctx.clock() + CHALLENGE_TTL_MS, CHALLENGE_ATTEMPTS);
  return token;
}

interface ChallengeRow {
  token_hash: string;
  user_id: string;
  expires_at: number;
  attempts_left: number;
}

const challengeEnded = () => unauthorized("MFA_TOKEN_INVALID", "This sign-in has expired. Please sign in again.");

/** The user id of a live challenge. */
export function challengeUser(ctx: ServerContext, token: string): string {
  const row = ctx.db.prepare("SELECT * FROM mfa_challenges WHERE token_hash = ?").get(digest(token)) as ChallengeRow | undefined;
  if (!row || row.expires_at <= ctx.clock() || row.attempts_left <= 0) throw challengeEnded();
  return row.user_id;
}

/** Counts a wrong code against the challenge; the last allowed mistake ends it. */
export function failChallenge(ctx: ServerContext, token: string): void {
  ctx.db.prepare("UPDATE mfa_challenges SET attempts_left = attempts_left - 1 WHERE token_hash = ?").run(digest(token));
}

export function endChallenge(ctx: ServerContext, token: string): void {
  ctx.db.prepare("DELETE FROM mfa_challenges WHERE token_hash = ?").run(digest(token));
}
