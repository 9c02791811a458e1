import type { RunningServer } from "../../../devserver/src/app";
import { createApiClient } from "../api/api-client";
import type { HttpFunction } from "../api/api-transport";
import { buildDeviceInfo, createDeviceIdReader } from "../api/device-identity";
import { createDesktopTokenStore, type AccessTokenHolder } from "../account/desktop-token-store";
import { MemorySecureStore } from "./memory-secure-store";

export type { RunningServer };

/** What the helpers below need of a server: where it answers. */
export type ServerAt = Pick<RunningServer, "origin">;

/**
 * The real development server on a free loopback port, in its test mode. Loaded only when asked
 * for: a device process that only talks to a server never loads the server.
 */
export const startDevServer = async (): Promise<RunningServer> => (await import("../../../devserver/test/support/server")).startTestServer();

/** Calls one of the test-mode hooks of the server (mail sink, faults, expiry). */
export async function serverHook(server: ServerAt, method: string, path: string, body?: unknown): Promise<any> {
  const reply = await fetch(`${server.origin}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!reply.ok) throw new Error(`${method} ${path} answered ${reply.status}`);
  return reply.status === 204 ? null : reply.json();
}

export async function mailedCode(server: ServerAt, email: string): Promise<string> {
  const { messages } = await serverHook(server, "GET", `/__test/mail?to=${encodeURIComponent(email)}`);
  return messages[messages.length - 1].code;
}

export const testAppInfo = { info: async () => ({ version: "0.11.4", platform: "linux", deviceName: "ci-host", updatesEnabled: false }) };

/**
 * A lie the server tells: for a request whose method and path match, the JSON reply the client gets
 * instead of the real one, under `status` when given. It stays until removed, so that every later
 * request sees the same lie.
 */
export interface ServerLie {
  method: string;
  path: RegExp;
  reply: (real: any) => unknown;
  status?: number;
}

/**
 * One installation of the app: its own secure store, device id, token store and client; every
 * exchange is counted, and `lies` rewrite the server's replies as a dishonest server would.
 */
export function createInstallation(server: ServerAt) {
  const secureStore = new MemorySecureStore();
  let access: string | null = null;
  const holder: AccessTokenHolder = { get: () => access, set: (token) => (access = token) };
  const tokens = createDesktopTokenStore(secureStore, holder);
  const getDeviceId = createDeviceIdReader(secureStore);
  const sent: string[] = [];
  const lies: ServerLie[] = [];
  const http: HttpFunction = async (url, init) => {
    const method = init.method ?? "GET";
    const { pathname } = new URL(url);
    sent.push(`${method} ${pathname}`);
    const reply = await fetch(url, init);
    const lie = lies.find((candidate) => candidate.method === method && candidate.path.test(pathname));
    if (!lie || !reply.ok) return reply;
    const told = JSON.stringify(lie.reply(await reply.json()));
    return new Response(told, { status: lie.status ?? reply.status, headers: { "content-type": "application/json" } });
  };
  let sessionEnds = 0;
  const api = createApiClient({
    baseUrl: server.origin,
    tokenStore: tokens,
    deviceId: getDeviceId,
    onSessionEnded: () => (sessionEnds += 1),
    http,
  });
  return {
    api,
    tokens,
    secureStore,
    sent,
    lies,
    access: () => access,
    sessionEnds: () => sessionEnds,
    device: () => buildDeviceInfo(getDeviceId, testAppInfo),
  };
}

export type Installation = ReturnType<typeof createInstallation>;

let accounts = 0;

/** Signs up through the real flow (the mail sink gives the code) and keeps the tokens. */
export async function signUpThrough(server: ServerAt, app: Installation) {
  accounts += 1;
  const tag = `u${accounts}${Math.random().toString(36).slice(2, 8)}`;
  const identity = { email: `${tag}@example.com`, password: "correct horse 42", username: tag, firstName: "Ada", lastName: "" };
  const started = await app.api.auth.signup(identity);
  const signedIn = await app.api.auth.verifySignup({
    email: started.email,
    code: await mailedCode(server, identity.email),
    password: identity.password,
    device: await app.device(),
  });
  await app.tokens.setTokens(signedIn.tokens);
  return { identity, signedIn };
}
