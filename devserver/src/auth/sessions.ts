import { newEntityId } from "@velorn/shared";
import type { ServerContext } from "../context";
import { unauthorized } from "../http/api-error";
import { signJwt } from "../security/jwt";
import { digest, randomToken } from "../security/secrets";
import { isoTime } from "../util/clock";

const REFRESH_TOKEN_TTL_MS = 30 * 24 * 60 * 60_000;
/** Browser sessions made by a hand-off carry no refresh token and end with their one access token. */
const WEB_SESSION_TTL_MS = 60 * 60_000;

export interface SessionRow {
  id: string;
  user_id: string;
  device_id: string;
  device_name: string;
  platform: string;
  app_version: string;
  web: number;
  access_epoch: number;
  created_at: string;
  last_used_at: string;
  expires_at: number;
  revoked: number;
}

export interface DeviceInfo {
  deviceId: string;
  name: string;
  platform: string;
  appVersion: string;
}

export function findSession(ctx: ServerContext, id: string): SessionRow | undefined {
  return ctx.db.prepare("SELECT * FROM sessions WHERE id = ?").get(id) as SessionRow | undefined;
}

function accessToken(ctx: ServerContext, session: SessionRow, lifetimeSec: number) {
  const issuedAt = Math.floor(ctx.clock() / 1000);
  const expiresAt = issuedAt + lifetimeSec;
  const token = signJwt(
    { sub: session.user_id, sid: session.id, ae: session.access_epoch, iat: issuedAt, exp: expiresAt },
    ctx.jwtSecret,
  );
  return { accessToken: token, accessTokenExpiresAt: isoTime(expiresAt * 1000) };
}

/** A fresh token pair for `session`; the refresh token is stored only as its digest. */
function issueTokens(ctx: ServerContext, session: SessionRow) {
  const refreshToken = randomToken();
  const expiresAt = ctx.clock() + REFRESH_TOKEN_TTL_MS;
  ctx.db.prepare("INSERT INTO refresh_tokens (token_hash, session_id) VALUES (?, ?)").run(digest(refreshToken), session.id);
  ctx.db.prepare("UPDATE sessions SET expires_at = ? WHERE id = ?").run(expiresAt, session.id);
  return {
    ...accessToken(ctx, session, ctx.settings.accessTokenTtlSec),
    refreshToken,
    refreshTokenExpiresAt: isoTime(expiresAt),
  };
}

function insertSession(ctx: ServerContext, userId: string, device: DeviceInfo, web: boolean, expiresAt: number): SessionRow {
  const now = isoTime(ctx.clock());
  const id = newEntityId(ctx.clock());
  ctx.db
    .prepare(
      `INSERT INTO sessions (id, user_id, device_id, device_name, platform, app_version, web, created_at, last_used_at, expires_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(id, userId, device.deviceId, device.name, device.platform, device.appVersion, web ? 1 : 0, now, now, expiresAt);
  return findSession(ctx, id)!;
}

/** Starts a session on a device and gives its first token pair. */
export function startSession(ctx: ServerContext, userId: string, device: DeviceInfo) {
  return ctx.db.transaction(() => {
    const session = insertSession(ctx, userId, device, false, ctx.clock() + REFRESH_TOKEN_TTL_MS);
    return issueTokens(ctx, session);
  })();
}

/** Starts a browser session that lives only as long as the one access token it gets. */
export function startWebSession(ctx: ServerContext, userId: string) {
  const device = { deviceId: newEntityId(ctx.clock()), name: "Browser", platform: "web", appVersion: "0.0.0" };
  const session = insertSession(ctx, userId, device, true, ctx.clock() + WEB_SESSION_TTL_MS);
  return accessToken(ctx, session, WEB_SESSION_TTL_MS / 1000);
}

const refused = () => unauthorized("INVALID_REFRESH_TOKEN", "Your session has ended. Please sign in again.");

/**
 * Swaps a refresh token for a new pair. Each refresh token works once: presenting one that was already
 * swapped means two parties hold it, so the whole session is ended.
 */
export function rotateRefreshToken(ctx: ServerContext, refreshToken: string, deviceId: string) {
  // Decided inside one transaction, thrown outside it, so that ending a session on reuse is not rolled back.
  const tokens = ctx.db.transaction(() => {
    const stored = ctx.db
      .prepare("SELECT session_id, rotated FROM refresh_tokens WHERE token_hash = ?")
      .get(digest(refreshToken)) as { session_id: string; rotated: number } | undefined;
    if (!stored) return null;
    const session = findSession(ctx, stored.session_id);
    if (!session || session.revoked === 1) return null;
    if (stored.rotated === 1) {
      revokeSession(ctx, session.id);
      return null;
    }
    const user = ctx.db.prepare("SELECT status FROM users WHERE id = ?").get(session.user_id) as { status: string } | undefined;
    if (session.expires_at <= ctx.clock() || session.device_id !== deviceId || user?.status !== "active") return null;
    ctx.db.prepare("UPDATE refresh_tokens SET rotated = 1 WHERE token_hash = ?").run(digest(refreshToken));
    ctx.db.prepare("UPDATE sessions SET last_used_at = ? WHERE id = ?").run(isoTime(ctx.clock()), session.id);
    return issueTokens(ctx, session);
  })();
  if (!tokens) throw refused();
  return tokens;
}

export function revokeSession(ctx: ServerContext, sessionId: string): void {
  ctx.db.prepare("UPDATE sessions SET revoked = 1 WHERE id = ?").run(sessionId);
  ctx.db.prepare("DELETE FROM refresh_tokens WHERE session_id = ?").run(sessionId);
}

export function revokeAllSessions(ctx: ServerContext, userId: string, except: string | null = null): void {
  const ids = ctx.db
    .prepare("SELECT id FROM sessions WHERE user_id = ? AND revoked = 0 AND id IS NOT ?")
    .all(userId, except) as { id: string }[];
  for (const { id } of ids) revokeSession(ctx, id);
}

/** Voids every access token the user's sessions hold now, as if each had expired. */
export function expireAccessTokens(ctx: ServerContext, userId: string): void {
  ctx.db.prepare("UPDATE sessions SET access_epoch = access_epoch + 1 WHERE user_id = ?").run(userId);
}
