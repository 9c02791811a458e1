import { randomBytes } from "node:crypto";
import Database from "better-sqlite3";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { PasskeyCeremonies } from "./auth/passkey-ceremonies";
import { RP_ID } from "./auth/webauthn";
import type { ServerContext } from "./context";
import { openDatabase } from "./db/database";
import { ApiFailure } from "./http/api-error";
import { ApiRegistrar } from "./http/api-route";
import { applyCorsHeaders } from "./http/cors";
import { sendFailure } from "./http/reply";
import { Router } from "./http/router";
import { Mailer } from "./mail/mailer";
import { registerPages } from "./pages/register-pages";
import { registerAuthRoutes } from "./routes/auth-routes";
import { registerFavouriteRoutes } from "./routes/favourite-routes";
import { registerInviteRoutes } from "./routes/invite-routes";
import { registerItemRoutes } from "./routes/item-routes";
import { registerKeyRoutes } from "./routes/key-routes";
import { registerMeRoutes } from "./routes/me-routes";
import { registerMemberRoutes } from "./routes/member-routes";
import { registerPasskeyRoutes } from "./routes/passkey-routes";
import { registerWorkspaceRoutes } from "./routes/workspace-routes";
import { RateLimiter } from "./security/rate-limiter";
import type { ServerSettings } from "./settings";
import { FaultPlan } from "./testing/faults";
import { isTestHookPath, registerTestHooks } from "./testing/test-hooks";
import { AdvanceableClock, systemClock } from "./util/clock";

const LISTEN_HOST = "127.0.0.1";

export interface RunningServer {
  /** The origin clients use, such as http://127.0.0.1:4000. */
  origin: string;
  port: number;
  ctx: ServerContext;
  close(): Promise<void>;
}

function createContext(settings: ServerSettings): ServerContext {
  const testClock = settings.testMode ? new AdvanceableClock() : null;
  const clock = testClock ? testClock.now : systemClock;
  return {
    db: openDatabase(settings.databasePath),
    settings,
    clock,
    testClock,
    mailer: new Mailer(clock, settings.printMail),
    limiter: new RateLimiter(clock),
    faults: new FaultPlan(),
    jwtSecret: settings.jwtSecret ? Buffer.from(settings.jwtSecret, "utf8") : randomBytes(32),
    ceremonies: new PasskeyCeremonies(clock),
    webAuthnOrigin: "",
  };
}

export function buildRouter(ctx: ServerContext): Router {
  const router = new Router();
  const api = new ApiRegistrar(router, ctx);
  registerAuthRoutes(api, ctx);
  registerMeRoutes(api, ctx);
  registerPasskeyRoutes(api, ctx);
  registerKeyRoutes(api, ctx);
  registerWorkspaceRoutes(api, ctx);
  registerMemberRoutes(api, ctx);
  registerInviteRoutes(api, ctx);
  registerItemRoutes(api, ctx);
  registerFavouriteRoutes(api, ctx);
  registerPages(router, api, ctx);
  if (ctx.settings.testMode) registerTestHooks(router, ctx);
  return router;
}

async function handleRequest(ctx: ServerContext, router: Router, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const url = new URL(req.url ?? "/", `http://${LISTEN_HOST}`);
  // The test hooks read codes and authenticator secrets; no web page may reach them, only tests from Node.
  if (!isTestHookPath(url.pathname)) applyCorsHeaders(res);
  if (req.method === "OPTIONS") {
    res.statusCode = 204;
    res.end();
    return;
  }
  if (ctx.settings.testMode && url.pathname.startsWith("/v1/")) {
    const method = req.method ?? "GET";
    const delay = ctx.faults.takeDelay(method, url.pathname);
    if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
    const action = ctx.faults.takeAction(method, url.pathname);
    if (action?.kind === "drop") {
      req.socket.destroy();
      return;
    }
    if (action?.kind === "fail") {
      sendFailure(res, new ApiFailure(action.status, action.code, action.message));
      return;
    }
  }
  const match = router.match(req.method ?? "GET", url.pathname);
  if (!match) {
    sendFailure(res, new ApiFailure(404, "NOT_FOUND", "There is nothing at this address."));
    return;
  }
  await match.handler({ req, res, url, params: match.params });
}

/**
 * What a thrown value means to the caller. A uniqueness constraint that fails is a race with another request
 * that made the same thing first (checks run before the awaits of password hashing, writes after them).
 */
function asFailure(error: unknown): ApiFailure {
  if (error instanceof ApiFailure) return error;
  if (error instanceof Database.SqliteError && error.code.startsWith("SQLITE_CONSTRAINT")) {
    return new ApiFailure(409, "CONFLICT", "This conflicts with a change made at the same moment. Please try again.");
  }
  return new ApiFailure(500, "INTERNAL_ERROR", "Something went wrong on the server.");
}

/** The request's path without its query, which may carry one-time codes. */
function pathOf(req: IncomingMessage): string {
  return (req.url ?? "").split("?")[0]!;
}

/** Starts the server on 127.0.0.1 and resolves once it listens. */
export async function startServer(settings: ServerSettings): Promise<RunningServer> {
  const ctx = createContext(settings);
  const router = buildRouter(ctx);
  const server: Server = createServer((req, res) => {
    handleRequest(ctx, router, req, res).catch((error: unknown) => {
      const failure = asFailure(error);
      if (failure.status >= 500) console.error(`${req.method} ${pathOf(req)} failed:`, error);
      if (res.headersSent) {
        res.destroy();
        return;
      }
      // Drain what is left of the body so that the error reply is not cut off by an unread upload.
      req.resume();
      sendFailure(res, failure);
    });
  });
  // Idle connections are left for the client to close. A server-side idle timer races a client that
  // picks the same connection for its next request (the client then sees ECONNRESET), and it loses
  // that race whenever the event loop stalls, as it does while a test in the same process derives keys.
  server.keepAliveTimeout = 0;
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(settings.port, LISTEN_HOST, () => {
      server.off("error", reject);
      resolve();
    });
  });
  const port = (server.address() as AddressInfo).port;
  ctx.webAuthnOrigin = `http://${RP_ID}:${port}`;
  return {
    origin: `http://${LISTEN_HOST}:${port}`,
    port,
    ctx,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => {
          ctx.db.close();
          resolve();
        });
      }),
  };
}
