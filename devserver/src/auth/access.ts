import type { IncomingMessage } from "node:http";
import type { ServerContext } from "../context";
import { unauthorized } from "../http/api-error";
import { verifyJwt } from "../security/jwt";
import { isoTime } from "../util/clock";
import { findSession, type SessionRow } from "./sessions";
import { findUserById, type UserRow } from "./users";

export interface Caller {
  user: UserRow;
  session: SessionRow;
}

const LAST_USED_PRECISION_MS = 60_000;

/**
 * The signed-in caller of a request. Any bearer token that no longer opens a live session — expired, voided,
 * its session revoked, or signed before this server started with another secret — is `TOKEN_EXPIRED`, which
 * tells the client to renew it with its refresh token.
 */
export function authenticate(ctx: ServerContext, req: IncomingMessage): Caller {
  const header = req.headers.authorization ?? "";
  const match = /^Bearer\s+(\S+)$/i.exec(header);
  if (!match) throw unauthorized("UNAUTHORIZED", "Sign in to continue.");
  const expired = unauthorized("TOKEN_EXPIRED", "Your access token has expired.");
  const claims = verifyJwt(match[1]!, ctx.jwtSecret);
  if (!claims || claims.exp * 1000 <= ctx.clock()) throw expired;
  const session = findSession(ctx, claims.sid);
  if (
    !session ||
    session.revoked === 1 ||
    session.user_id !== claims.sub ||
    session.access_epoch !== claims.ae ||
    session.expires_at <= ctx.clock()
  ) {
    throw expired;
  }
  const user = findUserById(ctx.db, claims.sub);
  if (!user || user.status !== "active") throw expired;
  if (ctx.clock() - Date.parse(session.last_used_at) > LAST_USED_PRECISION_MS) {
    ctx.db.prepare("UPDATE sessions SET last_used_at = ? WHERE id = ?").run(isoTime(ctx.clock()), session.id);
  }
  return { user, session };
}
