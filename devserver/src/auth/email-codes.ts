import type { ServerContext } from "../context";
import { ApiFailure, badRequest, tooManyRequests } from "../http/api-error";
import { keyedDigest, randomDigits, sameText } from "../security/secrets";
import type { UserRow } from "./users";

export type CodePurpose = "signup" | "password_reset" | "mfa" | "email_change" | "account_delete";

const CODE_TTL_SEC = 600;
export const RESEND_COOLDOWN_SEC = 60;
const ATTEMPTS = 5;

const MAIL_SUBJECTS: Record<CodePurpose, string> = {
  signup: "Your Velorn verification code",
  password_reset: "Reset your Velorn password",
  mfa: "Your Velorn sign-in code",
  email_change: "Confirm your new email address",
  account_delete: "Confirm deleting your Velorn account",
};

interface CodeRow {
  code_hash: string;
  target_email: string | null;
  sent_at: number;
  expires_at: number;
  attempts_left: number;
}

// Keyed with the server's secret: the messages differ in form from the texts access tokens sign, so the
// two uses cannot stand in for each other.
function codeDigest(ctx: ServerContext, purpose: CodePurpose, code: string): string {
  return keyedDigest(ctx.jwtSecret, `email-code:${purpose}:${code}`);
}

function codeRow(ctx: ServerContext, userId: string, purpose: CodePurpose): CodeRow | undefined {
  return ctx.db
    .prepare("SELECT code_hash, target_email, sent_at, expires_at, attempts_left FROM email_codes WHERE user_id = ? AND purpose = ?")
    .get(userId, purpose) as CodeRow | undefined;
}

/** Seconds until another code of this purpose may be sent; 0 when one may be sent now. */
export function resendWaitSec(ctx: ServerContext, userId: string, purpose: CodePurpose): number {
  const row = codeRow(ctx, userId, purpose);
  if (!row) return 0;
  return Math.max(0, Math.ceil((row.sent_at + RESEND_COOLDOWN_SEC * 1000 - ctx.clock()) / 1000));
}

/**
 * Mails a new six-digit code, replacing any earlier one of the same purpose. Refused with
 * `OTP_RESEND_COOLDOWN` while the previous code is younger than the cooldown.
 */
export function sendEmailCode(
  ctx: ServerContext,
  user: UserRow,
  purpose: CodePurpose,
  targetEmail: string | null = null,
): { otpExpiresInSec: number; resendAvailableInSec: number } {
  const wait = resendWaitSec(ctx, user.id, purpose);
  if (wait > 0) throw tooManyRequests("OTP_RESEND_COOLDOWN", wait);
  const code = randomDigits(6);
  const now = ctx.clock();
  ctx.db
    .prepare(
      `INSERT INTO email_codes (user_id, purpose, code_hash, target_email, sent_at, expires_at, attempts_left)
       VALUES (?, ?, ?, ?, ?, ?, ?)
       ON CONFLICT (user_id, purpose) DO UPDATE SET code_hash = excluded.code_hash, target_email = excluded.target_email,
         sent_at = excluded.sent_at, expires_at = excluded.expires_at, attempts_left = excluded.attempts_left`,
    )
    .run(user.id, purpose, codeDigest(ctx, purpose, code), targetEmail, now, now + CODE_TTL_SEC * 1000, ATTEMPTS);
  const to = targetEmail ?? user.email;
  ctx.mailer.send(to, MAIL_SUBJECTS[purpose], `Your code is ${code}. It expires in ${CODE_TTL_SEC / 60} minutes.`, code);
  return { otpExpiresInSec: CODE_TTL_SEC, resendAvailableInSec: RESEND_COOLDOWN_SEC };
}

export const codeExpired = () => badRequest("OTP_EXPIRED", "This code has expired. Request a new one.");

export interface SpendOptions {
  /** The failure of a wrong code, given the attempts left. */
  wrongCode?: (attemptsRemaining: number) => ApiFailure;
  /**
   * Another proof the caller needs together with the code, already checked. When it failed, the attempt is
   * counted and its own failure thrown before the code is looked at, so that the answer tells nothing of the code.
   */
  otherProof?: { passed: boolean; failure: (attemptsRemaining: number) => ApiFailure };
}

/**
 * Checks a mailed code without spending it; gives the address the code was sent to. A wrong code costs one
 * attempt (kept even though the request fails), so callers must not run this inside a transaction.
 */
export function checkEmailCode(
  ctx: ServerContext,
  userId: string,
  purpose: CodePurpose,
  code: string,
  {
    wrongCode = (attemptsRemaining) => badRequest("OTP_INVALID", "That code is incorrect.", { attemptsRemaining }),
    otherProof,
  }: SpendOptions = {},
): { targetEmail: string | null } {
  const row = codeRow(ctx, userId, purpose);
  if (!row || row.expires_at <= ctx.clock()) throw codeExpired();
  if (row.attempts_left <= 0) throw tooManyAttempts();
  const failAttempt = (failure: (attemptsRemaining: number) => ApiFailure): never => {
    const remaining = row.attempts_left - 1;
    ctx.db.prepare("UPDATE email_codes SET attempts_left = ? WHERE user_id = ? AND purpose = ?").run(remaining, userId, purpose);
    if (remaining <= 0) throw tooManyAttempts();
    throw failure(remaining);
  };
  if (otherProof && !otherProof.passed) failAttempt(otherProof.failure);
  if (!sameText(row.code_hash, codeDigest(ctx, purpose, code))) failAttempt(wrongCode);
  return { targetEmail: row.target_email };
}

/** Checks a mailed code as `checkEmailCode` does, and spends it at once. */
export function spendEmailCode(ctx: ServerContext, userId: string, purpose: CodePurpose, code: string, options: SpendOptions = {}): { targetEmail: string | null } {
  const checked = checkEmailCode(ctx, userId, purpose, code, options);
  ctx.db.prepare("DELETE FROM email_codes WHERE user_id = ? AND purpose = ?").run(userId, purpose);
  return checked;
}

function tooManyAttempts(): ApiFailure {
  return badRequest("OTP_TOO_MANY_ATTEMPTS", "Too many incorrect codes. Request a new one.");
}
