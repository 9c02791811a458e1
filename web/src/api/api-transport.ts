import type { AuthTokens } from "@velorn/shared";
import type { z } from "zod";
import { apiErrorFromReply, networkError, notSignedInError, TOKEN_EXPIRED } from "./api-error";
import { needsRenewal } from "./jwt-expiry";
import { isPassingServerFault } from "./server-faults";
import { loadCheckedRecords, type CheckedRecords } from "./load-checked-records";
import type { TokenStore } from "./token-store";

/** The page's HTTP facility, or a stand-in for it. */
export type HttpFunction = (url: string, init: RequestInit) => Promise<Response>;

export type QueryValues = Record<string, string | number | boolean>;

export interface SendOptions {
  method?: string;
  query?: QueryValues;
  body?: unknown;
}

export interface TransportOptions {
  baseUrl: string;
  tokenStore: TokenStore;
  deviceId: () => Promise<string>;
  onSessionEnded: () => void;
  http?: HttpFunction;
  now?: () => number;
}

export interface ApiTransport {
  /** One exchange; any HTTP reply is returned as it came, a failed exchange is NETWORK_ERROR. */
  rawSend(path: string, options?: SendOptions & { authenticated?: boolean }): Promise<Response>;
  /** Keeps the access token fresh, sends, and resends once after TOKEN_EXPIRED. */
  authedSend(path: string, options?: SendOptions): Promise<Response>;
  ensureFreshAccess(): Promise<void>;
  refreshTokens(): Promise<AuthTokens>;
}

/**
 * The records replies are checked against. An exchange loads them before it sends, so that a reply
 * (a renewed token above all) is never received with nothing to check it against; a failed load is a
 * call that never reached the server, which says nothing about the session.
 */
export async function checkedRecords(): Promise<CheckedRecords> {
  try {
    return await loadCheckedRecords();
  } catch (cause) {
    throw networkError(cause);
  }
}

/** The parsed body of a 2xx reply; any other status throws its ApiError. */
export async function readJsonReply<Schema extends z.ZodType>(reply: Response, schema: Schema): Promise<z.output<Schema>> {
  if (!reply.ok) throw await apiErrorFromReply(reply);
  return schema.parse(await reply.json());
}

/** Success is any 2xx; the body is not read. */
export async function readEmptyReply(reply: Response): Promise<void> {
  if (!reply.ok) throw await apiErrorFromReply(reply);
}

// Called as a plain function, the page's fetch would lose the window it must be called on.
const pageFetch: HttpFunction = (url, init) => fetch(url, init);

export function createApiTransport(options: TransportOptions): ApiTransport {
  const { baseUrl, tokenStore, deviceId, onSessionEnded } = options;
  const http = options.http ?? pageFetch;
  const now = options.now ?? Date.now;

  async function rawSend(path: string, { method = "GET", query, body, authenticated = false }: SendOptions & { authenticated?: boolean } = {}) {
    const url = new URL(path, baseUrl);
    for (const [name, value] of Object.entries(query ?? {})) url.searchParams.set(name, String(value));
    const headers: Record<string, string> = {};
    if (body !== undefined) headers["content-type"] = "application/json";
    const access = authenticated ? tokenStore.getAccess() : null;
    if (access) headers.authorization = `Bearer ${access}`;
    try {
      // No time-out and no cancellation: a call runs until the HTTP facility gives up.
      return await http(url.toString(), { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    } catch (cause) {
      throw networkError(cause);
    }
  }

  async function refreshOnce(): Promise<AuthTokens> {
    try {
      const refreshToken = await tokenStore.getRefresh();
      if (!refreshToken) throw notSignedInError();
      const { RefreshResponse } = await checkedRecords();
      const reply = await rawSend("/v1/auth/refresh", {
        method: "POST",
        body: { refreshToken, deviceId: await deviceId() },
      });
      const { tokens } = await readJsonReply(reply, RefreshResponse);
      await tokenStore.setTokens(tokens);
      return tokens;
    } catch (error) {
      // Only a readable refusal ends the session; a passing fault keeps both tokens for the next try.
      if (!isPassingServerFault(error)) {
        await tokenStore.clear();
        onSessionEnded();
      }
      throw error;
    }
  }

  // One refresh at a time: a refresh token works once, so concurrent callers share the outcome.
  let running: Promise<AuthTokens> | null = null;
  function refreshTokens(): Promise<AuthTokens> {
    running ??= refreshOnce().finally(() => {
      running = null;
    });
    return running;
  }

  async function ensureFreshAccess(): Promise<void> {
    const access = tokenStore.getAccess();
    if (access === null) {
      if (await tokenStore.getRefresh()) await refreshTokens();
      return;
    }
    if (needsRenewal(access, now())) await refreshTokens();
  }

  async function authedSend(path: string, sendOptions: SendOptions = {}): Promise<Response> {
    await ensureFreshAccess();
    const first = await rawSend(path, { ...sendOptions, authenticated: true });
    if (first.status !== 401) return first;
    const error = await apiErrorFromReply(first.clone());
    if (error.code !== TOKEN_EXPIRED) return first;
    await refreshTokens();
    return rawSend(path, { ...sendOptions, authenticated: true });
  }

  return { rawSend, authedSend, ensureFreshAccess, refreshTokens };
}
