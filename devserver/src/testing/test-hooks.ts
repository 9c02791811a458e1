import { z } from "zod";
import { expireAccessTokens } from "../auth/sessions";
import { findUserByEmail } from "../auth/users";
import type { ServerContext } from "../context";
import { badRequest, notFound } from "../http/api-error";
import { validationFailure } from "../http/api-route";
import { readJsonBody } from "../http/body";
import { sendJson, sendNoContent } from "../http/reply";
import type { RouteRequest, Router } from "../http/router";
import { totpCodeAt, totpStep } from "../security/totp";
import { isoTime } from "../util/clock";

const HOOK_BODY_LIMIT = 64 * 1024;

const Rule = z.object({
  count: z.int().min(1).default(1),
  pathPrefix: z.string().startsWith("/v1/").default("/v1/"),
  method: z.enum(["GET", "POST", "PUT", "PATCH", "DELETE"]).optional(),
});

// A server error unless a test asks for a refusal of its own, as a server that will not take a request would answer.
const FailRule = Rule.extend({
  status: z.int().min(400).max(599).default(503),
  code: z.string().regex(/^[A-Z_]{1,64}$/).default("SERVER_ERROR"),
  message: z.string().min(1).max(500).default("The server could not handle the request."),
});

const FaultRequest = z.object({
  refuseNextRefresh: z.boolean().optional(),
  fail: FailRule.optional(),
  drop: Rule.optional(),
  delay: Rule.extend({ ms: z.int().min(1).max(60_000) }).optional(),
});

const EmailRequest = z.object({ email: z.string() });

// At most a year a call: enough for every expiry and window the server keeps.
const ClockRequest = z.object({ advanceMs: z.int().min(1).max(366 * 24 * 60 * 60_000) });

const TamperRequest = z.object({ workspaceId: z.string(), itemId: z.string().optional() });

async function bodyOf<T>(route: RouteRequest, schema: z.ZodType<T>): Promise<T> {
  const parsed = schema.safeParse((await readJsonBody(route.req, HOOK_BODY_LIMIT)) ?? {});
  if (!parsed.success) throw validationFailure(parsed.error);
  return parsed.data;
}

function userByEmail(ctx: ServerContext, email: string | null) {
  const user = email ? findUserByEmail(ctx.db, email) : undefined;
  if (!user) throw notFound("No account has that email.");
  return user;
}

/**
 * Switches a stored envelope's data to different, still well-formed base64, as a server that altered data
 * would. The change gets a new sequence number so that clients pull it; the version stays.
 */
function tamperedData(data: string): string {
  if (data.length < 4) throw badRequest("VALIDATION_ERROR", "This envelope has no data to alter.");
  return (data[0] === "A" ? "B" : "A") + data.slice(1);
}

const TEST_HOOK_PREFIX = "/__test/";

export function isTestHookPath(pathname: string): boolean {
  return pathname.startsWith(TEST_HOOK_PREFIX);
}

/** Hooks for tests that drive the real server; registered only when it was started in test mode. */
export function registerTestHooks(router: Router, ctx: ServerContext): void {
  router.add("GET", `${TEST_HOOK_PREFIX}mail`, async ({ url, res }) => {
    sendJson(res, 200, { messages: ctx.mailer.sentTo(url.searchParams.get("to") ?? "") });
  });

  router.add("GET", `${TEST_HOOK_PREFIX}totp`, async ({ url, res }) => {
    const user = userByEmail(ctx, url.searchParams.get("email"));
    const secret = user.totp_secret ?? user.totp_pending_secret;
    if (!secret) throw notFound("This account has no authenticator secret.");
    // The earliest step the server would still accept, so that two codes can be had within one period.
    const now = ctx.clock();
    const step = [totpStep(now), totpStep(now) + 1].find((candidate) => user.totp_last_step === null || candidate > user.totp_last_step);
    if (step === undefined) throw badRequest("TOTP_EXHAUSTED", "No unused code is valid right now.");
    const code = totpCodeAt(secret, step);
    sendJson(res, 200, { code, secret });
  });

  router.add("POST", `${TEST_HOOK_PREFIX}expire-access`, async (route) => {
    const { email } = await bodyOf(route, EmailRequest);
    expireAccessTokens(ctx, userByEmail(ctx, email).id);
    sendNoContent(route.res);
  });

  router.add("POST", `${TEST_HOOK_PREFIX}clock`, async (route) => {
    const { advanceMs } = await bodyOf(route, ClockRequest);
    ctx.testClock!.advance(advanceMs);
    sendJson(route.res, 200, { now: isoTime(ctx.clock()) });
  });

  router.add("POST", `${TEST_HOOK_PREFIX}faults`, async (route) => {
    ctx.faults.arm(await bodyOf(route, FaultRequest));
    sendNoContent(route.res);
  });

  router.add("DELETE", `${TEST_HOOK_PREFIX}faults`, async ({ res }) => {
    ctx.faults.clear();
    sendNoContent(res);
  });

  router.add("POST", `${TEST_HOOK_PREFIX}tamper`, async (route) => {
    const { workspaceId, itemId } = await bodyOf(route, TamperRequest);
    ctx.db.transaction(() => {
      if (itemId === undefined) {
        const row = ctx.db.prepare("SELECT name_json FROM workspaces WHERE id = ?").get(workspaceId) as { name_json: string } | undefined;
        if (!row) throw notFound("No such workspace.");
        const name = JSON.parse(row.name_json) as { data: string };
        ctx.db.prepare("UPDATE workspaces SET name_json = ? WHERE id = ?").run(JSON.stringify({ ...name, data: tamperedData(name.data) }), workspaceId);
        return;
      }
      const row = ctx.db.prepare("SELECT payload_json FROM items WHERE id = ? AND workspace_id = ?").get(itemId, workspaceId) as
        | { payload_json: string | null }
        | undefined;
      if (!row?.payload_json) throw notFound("No such item with a payload.");
      const payload = JSON.parse(row.payload_json) as { data: string };
      const seq = (ctx.db.prepare("UPDATE workspaces SET item_seq = item_seq + 1 WHERE id = ? RETURNING item_seq").get(workspaceId) as { item_seq: number }).item_seq;
      ctx.db
        .prepare("UPDATE items SET payload_json = ?, seq = ? WHERE id = ?")
        .run(JSON.stringify({ ...payload, data: tamperedData(payload.data) }), seq, itemId);
    })();
    sendNoContent(route.res);
  });
}
