import type { ServerContext } from "../context";
import { badRequest } from "../http/api-error";
import { passwordIssues } from "../security/password-policy";
import { startSession, type DeviceInfo } from "./sessions";
import { toUserDto, type UserRow } from "./users";

/** The reply of every completed sign-in: the user and a new session's tokens. */
export function signInResponse(ctx: ServerContext, user: UserRow, device: DeviceInfo) {
  return { user: toUserDto(ctx.db, user), tokens: startSession(ctx, user.id, device) };
}

/** Refuses a new password that breaks the strength rules, naming the broken rules. */
export function requireStrongPassword(password: string, email?: string): void {
  const rules = passwordIssues(password, email);
  if (rules.length > 0) throw badRequest("WEAK_PASSWORD", "Password does not meet the requirements", { rules });
}
