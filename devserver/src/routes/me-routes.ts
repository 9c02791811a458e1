import {
  ChangeEmailRequest,
  ChangeEmailResponse,
  ChangePasswordRequest,
  DeleteAccountRequest,
  MfaCodeRequest,
  PasskeyDto,
  PasskeyListResponse,
  PasskeyRenameRequest,
  RecoveryCodesResponse,
  SessionListResponse,
  TotpEnableRequest,
  TotpSetupResponse,
  UpdateMeRequest,
  UserDto,
  VerifyEmailChangeRequest,
} from "@velorn/shared";
import type { Caller } from "../auth/access";
import { checkEmailCode, sendEmailCode, spendEmailCode } from "../auth/email-codes";
import { revokeAllSessions, revokeSession, type SessionRow } from "../auth/sessions";
import { requireStrongPassword } from "../auth/sign-in";
import { totpEnrolment } from "../auth/totp-setup";
import { checkSecondFactor, checkTotp, replaceRecoveryCodes, wrongCode } from "../auth/two-factor";
import { toPasskeyDto, type PasskeyRow } from "../auth/passkeys";
import { findUserByEmail, findUserById, findUserByUsername, toUserDto, type UserRow } from "../auth/users";
import type { ServerContext } from "../context";
import { badRequest, conflict, forbidden, invalidCredentials, notFound } from "../http/api-error";
import type { ApiRegistrar } from "../http/api-route";
import { hashPassword, verifyPassword } from "../security/passwords";
import { RATE_RULES } from "../security/rate-limiter";
import { entityIdParam } from "./path-ids";

export function registerMeRoutes(api: ApiRegistrar, ctx: ServerContext): void {
  const currentUser = (caller: Caller) => toUserDto(ctx.db, findUserById(ctx.db, caller.user.id)!);

  api.route("GET", "/v1/me", { reply: UserDto, handle: ({ caller }) => currentUser(caller) });

  api.route("PATCH", "/v1/me", {
    body: UpdateMeRequest,
    reply: UserDto,
    handle({ body, caller }) {
      if (body.username !== undefined) {
        const holder = findUserByUsername(ctx.db, body.username);
        if (holder && holder.id !== caller.user.id) throw conflict("USERNAME_TAKEN", "This username is already taken");
      }
      const user = caller.user;
      ctx.db
        .prepare("UPDATE users SET first_name = ?, last_name = ?, username = ?, theme = ? WHERE id = ?")
        .run(
          body.firstName ?? user.first_name,
          body.lastName ?? user.last_name,
          body.username ?? user.username,
          body.preferences?.theme ?? user.theme,
          user.id,
        );
      return currentUser(caller);
    },
  });

  api.route("POST", "/v1/me/mfa/totp/setup", {
    reply: TotpSetupResponse,
    handle({ caller }) {
      if (caller.user.totp_secret !== null) throw conflict("CONFLICT", "Two-factor authentication is already on.");
      const enrolment = totpEnrolment(caller.user.email);
      ctx.db.prepare("UPDATE users SET totp_pending_secret = ? WHERE id = ?").run(enrolment.secret, caller.user.id);
      return enrolment;
    },
  });

  api.route("POST", "/v1/me/mfa/totp/enable", {
    body: TotpEnableRequest,
    reply: RecoveryCodesResponse,
    handle({ body, caller }) {
      const user = caller.user;
      if (user.totp_secret !== null) throw conflict("CONFLICT", "Two-factor authentication is already on.");
      if (user.totp_pending_secret === null) throw conflict("CONFLICT", "Start setting up two-factor authentication first.");
      ctx.limiter.consume(`code:${user.id}`, RATE_RULES.codeCheck);
      if (!checkTotp(ctx, user, user.totp_pending_secret, body.code)) throw wrongCode();
      ctx.db.prepare("UPDATE users SET totp_secret = totp_pending_secret, totp_pending_secret = NULL WHERE id = ?").run(user.id);
      return { recoveryCodes: replaceRecoveryCodes(ctx, user.id) };
    },
  });

  api.route("POST", "/v1/me/mfa/totp/disable", {
    body: MfaCodeRequest,
    handle({ body, caller }) {
      requireSecondFactor(ctx, caller.user, body.code);
      ctx.db.prepare("UPDATE users SET totp_secret = NULL, totp_last_step = NULL WHERE id = ?").run(caller.user.id);
      ctx.db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").run(caller.user.id);
    },
  });

  api.route("POST", "/v1/me/mfa/recovery-codes", {
    body: MfaCodeRequest,
    reply: RecoveryCodesResponse,
    handle({ body, caller }) {
      requireSecondFactor(ctx, caller.user, body.code);
      return { recoveryCodes: replaceRecoveryCodes(ctx, caller.user.id) };
    },
  });

  api.route("GET", "/v1/me/passkeys", {
    reply: PasskeyListResponse,
    handle({ caller }) {
      const rows = ctx.db.prepare("SELECT * FROM passkeys WHERE user_id = ? ORDER BY created_at").all(caller.user.id) as PasskeyRow[];
      return { passkeys: rows.map(toPasskeyDto) };
    },
  });

  api.route("PATCH", "/v1/me/passkeys/:id", {
    body: PasskeyRenameRequest,
    reply: PasskeyDto,
    handle({ body, caller, params }) {
      const id = entityIdParam(params.id);
      const changed = ctx.db.prepare("UPDATE passkeys SET name = ? WHERE id = ? AND user_id = ?").run(body.name, id, caller.user.id);
      if (changed.changes === 0) throw notFound("That passkey doesn't exist.");
      return toPasskeyDto(ctx.db.prepare("SELECT * FROM passkeys WHERE id = ?").get(id) as PasskeyRow);
    },
  });

  api.route("DELETE", "/v1/me/passkeys/:id", {
    handle({ caller, params }) {
      const removed = ctx.db.prepare("DELETE FROM passkeys WHERE id = ? AND user_id = ?").run(entityIdParam(params.id), caller.user.id);
      if (removed.changes === 0) throw notFound("That passkey doesn't exist.");
    },
  });

  api.route("GET", "/v1/me/sessions", {
    reply: SessionListResponse,
    handle({ caller }) {
      const rows = ctx.db
        .prepare("SELECT * FROM sessions WHERE user_id = ? AND revoked = 0 AND expires_at > ? ORDER BY last_used_at DESC")
        .all(caller.user.id, ctx.clock()) as SessionRow[];
      return { sessions: rows.map((session) => toSessionDto(session, caller.session.id)) };
    },
  });

  api.route("DELETE", "/v1/me/sessions/:id", {
    handle({ caller, params }) {
      const id = entityIdParam(params.id);
      const session = ctx.db.prepare("SELECT id FROM sessions WHERE id = ? AND user_id = ? AND revoked = 0").get(id, caller.user.id);
      if (!session) throw notFound("That session doesn't exist.");
      revokeSession(ctx, id);
    },
  });

  api.route("POST", "/v1/me/sessions/revoke-others", {
    handle({ caller }) {
      revokeAllSessions(ctx, caller.user.id, caller.session.id);
    },
  });

  api.route("POST", "/v1/me/password", {
    body: ChangePasswordRequest,
    async handle({ body, caller }) {
      const user = caller.user;
      if (user.password_hash !== null) await requirePassword(ctx, user, body.currentPassword, "Your current password is incorrect.");
      requireStrongPassword(body.newPassword, user.email);
      ctx.db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").run(await hashPassword(body.newPassword), user.id);
      revokeAllSessions(ctx, user.id, caller.session.id);
    },
  });

  api.route("POST", "/v1/me/email/change", {
    body: ChangeEmailRequest,
    reply: ChangeEmailResponse,
    async handle({ body, caller }) {
      const user = caller.user;
      if (user.password_hash !== null) await requirePassword(ctx, user, body.password, "Your password is incorrect.");
      if (body.newEmail === user.email) throw badRequest("VALIDATION_ERROR", "That is already your email address.");
      if (findUserByEmail(ctx.db, body.newEmail)) throw conflict("CONFLICT", "Another account already uses that email.");
      const sent = sendEmailCode(ctx, user, "email_change", body.newEmail);
      return { email: body.newEmail, ...sent };
    },
  });

  api.route("POST", "/v1/me/email/verify", {
    body: VerifyEmailChangeRequest,
    reply: UserDto,
    handle({ body, caller }) {
      const { targetEmail } = spendEmailCode(ctx, caller.user.id, "email_change", body.code);
      if (!targetEmail) throw badRequest("OTP_EXPIRED", "This code has expired. Request a new one.");
      if (findUserByEmail(ctx.db, targetEmail)) throw conflict("CONFLICT", "Another account already uses that email.");
      ctx.db.prepare("UPDATE users SET email = ?, email_verified = 1 WHERE id = ?").run(targetEmail, caller.user.id);
      return currentUser(caller);
    },
  });

  api.route("POST", "/v1/me/delete/code", {
    handle({ caller }) {
      sendEmailCode(ctx, caller.user, "account_delete");
    },
  });

  api.route("DELETE", "/v1/me", {
    body: DeleteAccountRequest,
    async handle({ body, caller }) {
      const user = caller.user;
      if (body.password !== undefined) {
        await requirePassword(ctx, user, body.password, "Your password is incorrect.");
      } else {
        checkEmailCode(ctx, user.id, "account_delete", body.code!, {
          wrongCode: (attemptsRemaining) => invalidCredentials("That code is incorrect.", { attemptsRemaining }),
        });
      }
      // The code goes with the account's rows: a refused deletion leaves it for the next try.
      deleteAccount(ctx, user.id);
    },
  });
}

function requireSecondFactor(ctx: ServerContext, user: UserRow, code: string): void {
  if (user.totp_secret === null) throw conflict("CONFLICT", "Two-factor authentication is off.");
  ctx.limiter.consume(`code:${user.id}`, RATE_RULES.codeCheck);
  if (!checkSecondFactor(ctx, user, code)) throw wrongCode();
}

async function requirePassword(ctx: ServerContext, user: UserRow, password: string | undefined, message: string): Promise<void> {
  ctx.limiter.consume(`password:${user.id}`, RATE_RULES.login);
  if (password === undefined || user.password_hash === null || !(await verifyPassword(password, user.password_hash))) {
    throw invalidCredentials(message);
  }
}

/** Deletes the account with the workspaces only it uses; refused while it owns workspaces others use. */
function deleteAccount(ctx: ServerContext, userId: string): void {
  const owned = ctx.db
    .prepare(
      `SELECT w.id, (SELECT COUNT(*) FROM workspace_members m WHERE m.workspace_id = w.id AND m.user_id <> ?) AS others
       FROM workspaces w WHERE w.owner_id = ?`,
    )
    .all(userId, userId) as { id: string; others: number }[];
  if (owned.some((workspace) => workspace.others > 0)) {
    throw forbidden("You own workspaces that other people use. Transfer their ownership or remove the other members first.", {
      reason: "owns_shared_workspaces",
    });
  }
  ctx.db.transaction(() => {
    for (const workspace of owned) ctx.db.prepare("DELETE FROM workspaces WHERE id = ?").run(workspace.id);
    ctx.db.prepare("DELETE FROM users WHERE id = ?").run(userId);
  })();
}

function toSessionDto(session: SessionRow, currentId: string) {
  return {
    id: session.id,
    device: { id: session.device_id, name: session.device_name, appVersion: session.app_version, platform: session.platform },
    web: session.web === 1,
    createdAt: session.created_at,
    lastUsedAt: session.last_used_at,
    current: session.id === currentId,
  };
}
