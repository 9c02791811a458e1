import type { IncomingMessage } from "node:http";
import type { ServerContext } from "../context";
import { verifyPassword } from "../security/passwords";
import { RATE_RULES } from "../security/rate-limiter";
import { findUserByEmail, type UserRow } from "./users";

/** The address the request came from, as the socket sees it (the server listens on loopback, behind no proxy). */
export function clientAddress(req: IncomingMessage): string {
  return req.socket.remoteAddress ?? "unknown";
}

/**
 * Checks a password typed to sign in; gives the account when it is right, null when the account is unknown or
 * the password wrong. Wrong passwords are counted per account and client address, so that someone who knows
 * only the e-mail address cannot lock its owner out, and per client address across accounts; either limit
 * used up refuses with `RATE_LIMITED`. Both are counted before the slow hash check, so that parallel attempts
 * cannot slip past them, and given back when the password was right.
 */
export async function checkSignInPassword(ctx: ServerContext, req: IncomingMessage, email: string, password: string): Promise<UserRow | null> {
  const address = clientAddress(req);
  const addressKey = `login-address:${address}`;
  const accountKey = `login:${email.trim().toLowerCase()}:${address}`;
  ctx.limiter.consume(addressKey, RATE_RULES.loginPerAddress);
  try {
    ctx.limiter.consume(accountKey, RATE_RULES.login);
  } catch (failure) {
    ctx.limiter.refund(addressKey);
    throw failure;
  }
  const user = findUserByEmail(ctx.db, email);
  if (!user || user.password_hash === null || !(await verifyPassword(password, user.password_hash))) return null;
  ctx.limiter.refund(addressKey);
  ctx.limiter.reset(accountKey);
  return user;
}
