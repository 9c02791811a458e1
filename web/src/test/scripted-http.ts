import type { AuthTokens } from "@velorn/shared";
import type { HttpFunction } from "../api/api-transport";

export interface RecordedCall {
  method: string;
  path: string;
  search: string;
  headers: Record<string, string>;
  body: unknown;
}

/** A reply made afresh for each call (a reply body can be read only once), or a failed exchange. */
export type Answer = (call: RecordedCall) => Response | Error;

/**
 * Stands in for the page's HTTP facility: answers by "METHOD /path" from queues (the last answer of a
 * queue repeats), records every call, and lets a test hold a reply back until it releases it.
 */
export class ScriptedHttp {
  readonly calls: RecordedCall[] = [];
  private readonly answers = new Map<string, Answer[]>();

  on(route: string, ...answers: Answer[]): this {
    this.answers.set(route, answers);
    return this;
  }

  readonly fetch: HttpFunction = async (url, init) => {
    const parsed = new URL(url);
    const call: RecordedCall = {
      method: init.method ?? "GET",
      path: parsed.pathname,
      search: parsed.search,
      headers: { ...(init.headers as Record<string, string>) },
      body: typeof init.body === "string" ? JSON.parse(init.body) : init.body,
    };
    this.calls.push(call);
    // Let callers interleave as they would over a real connection.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const route = `${call.method} ${call.path}`;
    const queue = this.answers.get(route);
    if (!queue || queue.length === 0) throw new Error(`No answer for ${route}`);
    const answer = (queue.length > 1 ? queue.shift() : queue[0])!;
    const reply = answer(call);
    if (reply instanceof Error) throw reply;
    return reply;
  };

  count(route: string): number {
    return this.calls.filter((call) => `${call.method} ${call.path}` === route).length;
  }

  callsTo(route: string): RecordedCall[] {
    return this.calls.filter((call) => `${call.method} ${call.path}` === route);
  }
}

export const jsonReply =
  (status: number, body: unknown): Answer =>
  () =>
    new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });

export const errorReply = (status: number, code: string, details?: Record<string, unknown>): Answer =>
  jsonReply(status, { error: { code, message: `The server says ${code}`, ...(details ? { details } : {}) } });

export const textReply =
  (status: number, text: string, type = "text/html"): Answer =>
  () =>
    new Response(text, { status, headers: { "content-type": type } });

export const noReply: Answer = () => new TypeError("Failed to fetch");

function base64Url(text: string): string {
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** An unsigned token with the given claims; the client reads only the claims. */
export function tokenWithClaims(claims: Record<string, unknown>): string {
  return `${base64Url(JSON.stringify({ alg: "HS256", typ: "JWT" }))}.${base64Url(JSON.stringify(claims))}.signature`;
}

/** A token pair whose access token expires `expiresInMs` after `nowMs`; `tag` tells pairs apart. */
export function tokenPair(tag: string, nowMs: number, expiresInMs = 15 * 60_000): AuthTokens {
  const expiresAt = nowMs + expiresInMs;
  return {
    accessToken: tokenWithClaims({ sub: tag, exp: Math.floor(expiresAt / 1000) }),
    accessTokenExpiresAt: new Date(expiresAt).toISOString(),
    refreshToken: `refresh-${tag}`,
    refreshTokenExpiresAt: new Date(nowMs + 30 * 86_400_000).toISOString(),
  };
}
