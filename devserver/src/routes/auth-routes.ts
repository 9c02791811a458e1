import { AccessTokenResponse,
  ForgotPasswordRequest,
  LoginRequest,
  LoginResponse,
  MfaEmailSendRequest,
  type MfaMethod,
  MfaVerifyRequest,
  OtpCooldownResponse,
  RefreshRequest,
  RefreshResponse,
  ResendOtpRequest,
  ResetPasswordRequest,
  reservedUsernames,
  SignInResponse,
  SignupRequest,
  SignupResponse,
  TokenExchangeRequest,
  Username,
  UsernameAvailabilityQuery,
  UsernameAvailabilityResponse,
  VerifySignupRequest,
  WebHandoffExchangeRequest,
  WebHandoffResponse, newEntityId } from "@velorn/shared";
import { codeExpired, RESEND_COOLDOWN_SEC, resendWaitSec, sendEmailCode, spendEmailCode } from "../auth/email-codes";
import { issueOneTimeCode, redeemOneTimeCode } from "../auth/one-time-codes";
import { checkSignInPassword } from "../auth/password-sign-in";
import { revokeAllSessions, revokeSession, rotateRefreshToken, startWebSession } from "../auth/sessions";
import { requireStrongPassword, signInResponse } from "../auth/sign-in";
import {
  challengeUser,
  checkTotp,
  countSecondFactorAttempt,
  emailedCodesOff,
  emailedCodesRefused,
  endChallenge,
  failChallenge,
  forgiveSecondFactor,
  spendRecoveryCode,
  startMfaChallenge,
  turnEmailedCodesOffAfterReset,
  turnEmailedCodesOn,
  wrongCode,
} from "../auth/two-factor";
import { findUserByEmail, findUserById, findUserByUsername, type UserRow } from "../auth/users";
import type { ServerContext } from "../context";
import { ApiFailure, badRequest, conflict, forbidden, invalidCredentials, unauthorized } from "../http/api-error";
import type { ApiRegistrar } from "../http/api-route";
import { hashPassword, verifyPassword } from "../security/passwords";
import { RATE_RULES } from "../security/rate-limiter";
import { pkceChallenge, sameText } from "../security/secrets";
import { isoTime } from "../util/clock";

const refreshRefused = () => unauthorized("INVALID_REFRESH_TOKEN", "Your session has ended. Please sign in again.");
const browserSignInFailed = () => badRequest("INVALID_GRANT", "That sign-in didn't complete. Please try again.");

export function registerAuthRoutes(api: ApiRegistrar, ctx: ServerContext): void {
  api.route("POST", "/v1/auth/signup", {
    open: true,
    body: SignupRequest,
    reply: SignupResponse,
    async handle({ body }) {
      requireStrongPassword(body.password, body.email);
      ctx.limiter.consume(`signup:${body.email}`, RATE_RULES.signup);
      const existing = findUserByEmail(ctx.db, body.email);
      if (existing && existing.status !== "pending_verification") {
        throw conflict("CONFLICT", "An account with this email already exists. Sign in instead.");
      }
      const holder = findUserByUsername(ctx.db, body.username);
      if (holder && holder.id !== existing?.id) throw conflict("USERNAME_TAKEN", "This username is already taken");
      // Anyone may sign up for an unverified address, its owner or not: the latest sign-up's password, username
      // and name replace the pending ones, and verifying needs both that password and the code from the mailbox.
      // Whoever proves the mailbox therefore decides the account; an earlier or later stranger can neither keep
      // nor take it.
      if (existing) {
        replacePendingAccount(ctx, existing.id, body, await hashPassword(body.password));
        return { email: existing.email, ...sendEmailCode(ctx, existing, "signup") };
      }
      const user = insertPendingUser(ctx, body, await hashPassword(body.password));
      const sent = sendEmailCode(ctx, user, "signup");
      return { email: user.email, ...sent };
    },
  });

  api.route("GET", "/v1/auth/username-available", {
    open: true,
    query: UsernameAvailabilityQuery,
    reply: UsernameAvailabilityResponse,
    handle({ query }) {
      const username = query.username.trim().toLowerCase();
      if (reservedUsernames.includes(username)) return { username, available: false, reason: "reserved" as const };
      if (!Username.safeParse(username).success) return { username, available: false, reason: "invalid" as const };
      if (findUserByUsername(ctx.db, username)) return { username, available: false, reason: "taken" as const };
      return { username, available: true };
    },
  });

  api.route("POST", "/v1/auth/signup/verify", {
    open: true,
    body: VerifySignupRequest,
    reply: SignInResponse,
    async handle({ body }) {
      const user = findUserByEmail(ctx.db, body.email);
      if (!user || user.status === "disabled") throw codeExpired();
      if (user.status === "active") throw conflict("CONFLICT", "This email is already verified. Sign in instead.");
      if (body.password === undefined || user.password_hash === null) {
        throw badRequest("PASSWORD_REQUIRED", "Enter the password you chose when you signed up.");
      }
      // A wrong password costs an attempt of the code, as a wrong code does, and says nothing about the code.
      const passwordMatches = await verifyPassword(body.password, user.password_hash);
      spendEmailCode(ctx, user.id, "signup", body.code, {
        otherProof: { passed: passwordMatches, failure: (attemptsRemaining) => invalidCredentials("Incorrect email or password.", { attemptsRemaining }) },
      });
      ctx.db.prepare("UPDATE users SET status = 'active', email_verified = 1 WHERE id = ?").run(user.id);
      return signInResponse(ctx, findUserById(ctx.db, user.id)!, body.device);
    },
  });

  api.route("POST", "/v1/auth/otp/resend", {
    open: true,
    body: ResendOtpRequest,
    reply: OtpCooldownResponse,
    handle({ body }) {
      const user = findUserByEmail(ctx.db, body.email);
      const wanted = body.purpose === "signup" ? "pending_verification" : "active";
      // Unknown addresses get the same answer as known ones, so the endpoint does not reveal accounts.
      if (!user || user.status !== wanted) return { resendAvailableInSec: RESEND_COOLDOWN_SEC };
      return { resendAvailableInSec: sendEmailCode(ctx, user, body.purpose).resendAvailableInSec };
    },
  });

  api.route("POST", "/v1/auth/login", {
    open: true,
    body: LoginRequest,
    reply: LoginResponse,
    async handle({ body, request }) {
      const user = await checkSignInPassword(ctx, request.req, body.email, body.password);
      if (!user) throw invalidCredentials();
      if (user.status === "disabled") throw forbidden("This account is disabled.");
      if (user.status === "pending_verification") {
        if (resendWaitSec(ctx, user.id, "signup") === 0) sendEmailCode(ctx, user, "signup");
        throw new ApiFailure(403, "EMAIL_NOT_VERIFIED", "Verify your email address to sign in.");
      }
      if (user.totp_secret !== null) {
        const methods: MfaMethod[] = emailedCodesOff(user) ? ["totp", "recovery_code"] : ["totp", "recovery_code", "email"];
        return { mfaRequired: true as const, mfaToken: startMfaChallenge(ctx, user.id), methods };
      }
      return signInResponse(ctx, user, body.device);
    },
  });

  api.route("POST", "/v1/auth/refresh", {
    open: true,
    body: RefreshRequest,
    reply: RefreshResponse,
    invalidBody: refreshRefused,
    handle({ body }) {
      if (ctx.settings.testMode && ctx.faults.takeRefreshRefusal()) throw refreshRefused();
      return { tokens: rotateRefreshToken(ctx, body.refreshToken, body.deviceId) };
    },
  });

  api.route("POST", "/v1/auth/logout", {
    handle({ caller }) {
      revokeSession(ctx, caller.session.id);
    },
  });

  api.route("POST", "/v1/auth/password/forgot", {
    open: true,
    body: ForgotPasswordRequest,
    reply: OtpCooldownResponse,
    handle({ body }) {
      const user = findUserByEmail(ctx.db, body.email);
      if (!user || user.status !== "active") return { resendAvailableInSec: RESEND_COOLDOWN_SEC };
      const wait = resendWaitSec(ctx, user.id, "password_reset");
      if (wait > 0) return { resendAvailableInSec: wait };
      return { resendAvailableInSec: sendEmailCode(ctx, user, "password_reset").resendAvailableInSec };
    },
  });

  api.route("POST", "/v1/auth/password/reset", {
    open: true,
    body: ResetPasswordRequest,
    async handle({ body }) {
      requireStrongPassword(body.newPassword, body.email);
      const user = findUserByEmail(ctx.db, body.email);
      if (!user || user.status !== "active") throw codeExpired();
      // Five tries a code and a new code every minute would give guesses without end: failed checks are
      // counted per account across codes.
      const limitKey = `password-reset-code:${user.id}`;
      ctx.limiter.consume(limitKey, RATE_RULES.passwordResetCode);
      spendEmailCode(ctx, user.id, "password_reset", body.code);
      ctx.limiter.refund(limitKey);
      ctx.db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").run(await hashPassword(body.newPassword), user.id);
      turnEmailedCodesOffAfterReset(ctx, user);
      revokeAllSessions(ctx, user.id);
    },
  });

  api.route("POST", "/v1/auth/token", {
    open: true,
    body: TokenExchangeRequest,
    reply: SignInResponse,
    handle({ body }) {
      const redeemed = redeemOneTimeCode(ctx, "browser_sign_in", body.code);
      if (!redeemed || !redeemed.codeChallenge || !sameText(pkceChallenge(body.codeVerifier), redeemed.codeChallenge)) {
        throw browserSignInFailed();
      }
      const user = findUserById(ctx.db, redeemed.userId);
      if (!user || user.status !== "active") throw browserSignInFailed();
      return signInResponse(ctx, user, body.device);
    },
  });

  api.route("POST", "/v1/auth/web-handoff", {
    reply: WebHandoffResponse,
    handle({ caller }) {
      return { code: issueOneTimeCode(ctx, "web_handoff", caller.user.id) };
    },
  });

  api.route("POST", "/v1/auth/web-handoff/exchange", {
    open: true,
    body: WebHandoffExchangeRequest,
    reply: AccessTokenResponse,
    handle({ body }) {
      const redeemed = redeemOneTimeCode(ctx, "web_handoff", body.code);
      const user = redeemed && findUserById(ctx.db, redeemed.userId);
      if (!user || user.status !== "active") throw badRequest("INVALID_GRANT", "This link has expired. Start again from the app.");
      return startWebSession(ctx, user.id);
    },
  });

  api.route("POST", "/v1/auth/mfa/verify", {
    open: true,
    body: MfaVerifyRequest,
    reply: SignInResponse,
    handle({ body }) {
      const user = findUserById(ctx.db, challengeUser(ctx, body.mfaToken));
      if (!user || user.status !== "active") throw unauthorized("MFA_TOKEN_INVALID", "This sign-in has expired. Please sign in again.");
      countSecondFactorAttempt(ctx, user.id);
      try {
        if (!secondFactorMatches(ctx, user, body)) throw wrongCode();
      } catch (failure) {
        failChallenge(ctx, body.mfaToken);
        throw failure;
      }
      forgiveSecondFactor(ctx, user.id);
      if (body.method !== "email") turnEmailedCodesOn(ctx, user.id);
      endChallenge(ctx, body.mfaToken);
      return signInResponse(ctx, user, body.device);
    },
  });

  api.route("POST", "/v1/auth/mfa/email/send", {
    open: true,
    body: MfaEmailSendRequest,
    reply: OtpCooldownResponse,
    handle({ body }) {
      const user = findUserById(ctx.db, challengeUser(ctx, body.mfaToken))!;
      if (emailedCodesOff(user)) throw emailedCodesRefused();
      return { resendAvailableInSec: sendEmailCode(ctx, user, "mfa").resendAvailableInSec };
    },
  });
}

function secondFactorMatches(ctx: ServerContext, user: UserRow, body: MfaVerifyRequest): boolean {
  switch (body.method) {
    case "totp":
      return user.totp_secret !== null && checkTotp(ctx, user, user.totp_secret, body.code);
    case "recovery_code":
      return user.totp_secret !== null && spendRecoveryCode(ctx, user.id, body.code);
    case "email":
      if (emailedCodesOff(user)) throw emailedCodesRefused();
      spendEmailCode(ctx, user.id, "mfa", body.code);
      return true;
  }
}

interface NewAccount {
  email: string;
  username: string;
  firstName: string;
  lastName: string;
}

function replacePendingAccount(ctx: ServerContext, userId: string, account: NewAccount, passwordHash: string): void {
  ctx.db
    .prepare("UPDATE users SET username = ?, first_name = ?, last_name = ?, password_hash = ? WHERE id = ? AND status = 'pending_verification'")
    .run(account.username, account.firstName, account.lastName, passwordHash, userId);
}

function insertPendingUser(ctx: ServerContext, account: NewAccount, passwordHash: string): UserRow {
  const id = newEntityId(ctx.clock());
  ctx.db
    .prepare(
      `INSERT INTO users (id, email, username, first_name, last_name, status, password_hash, created_at)
       VALUES (?, ?, ?, ?, ?, 'pending_verification', ?, ?)`,
    )
    .run(id, account.email, account.username, account.firstName, account.lastName, passwordHash, isoTime(ctx.clock()));
  return findUserById(ctx.db, id)!;
}
