// Runs the local Velorn server for flows that need one: in test mode, with an in-memory database, on the
// port of the API origin the app was built with, so that the app under test reaches it.
import { spawn, type ChildProcess } from "node:child_process";
import path from "node:path";
import { afterAll, beforeAll } from "vitest";
import type { SentMail } from "../../devserver/src/mail/mailer.ts";
import { waitFor } from "./app.ts";

const DEFAULT_API_ORIGIN = "http://127.0.0.1:4000";
const DEVSERVER_DIR = path.resolve(import.meta.dirname, "..", "..", "devserver");

/** The origin the app was built to call: VELORN_API_ORIGIN, as `make test-e2e` passes it on. */
export function apiOrigin(): string {
  return new URL(process.env.VELORN_API_ORIGIN || DEFAULT_API_ORIGIN).origin;
}

export interface DevServer {
  origin: string;
  /** Every message the server mailed to `address`, oldest first. */
  mail(address: string): Promise<SentMail[]>;
  /** The code of the newest message to `address`. */
  lastCode(address: string): Promise<string>;
  /** An authenticator code the server would accept now for the account, and the account's secret. */
  totp(email: string): Promise<{ code: string; secret: string }>;
  /** Calls the server's API (or a test hook) as a client would; a reply that is not 2xx throws with its body. */
  call(method: string, pathname: string, body?: unknown, token?: string): Promise<any>;
  /** What the server printed so far. */
  output(): string;
  stop(): Promise<void>;
}

async function hook<T>(origin: string, pathAndQuery: string): Promise<T> {
  const response = await fetch(origin + pathAndQuery);
  const body = await response.text();
  if (!response.ok) throw new Error(`${pathAndQuery} answered ${response.status}: ${body}`);
  return JSON.parse(body) as T;
}

async function answers(origin: string): Promise<boolean> {
  try {
    await fetch(`${origin}/updates/latest.json`);
    return true;
  } catch {
    return false;
  }
}

const exited = (child: ChildProcess) => child.exitCode !== null || child.signalCode !== null;

/**
 * Starts the server on `origin` (the app's API origin unless given) and resolves once its test hooks
 * answer; refuses a port that is already taken.
 */
export async function startDevServer(origin = apiOrigin()): Promise<DevServer> {
  const port = new URL(origin).port || "80";
  // Another server there would take this one's requests and keep its accounts: better to stop now.
  if (await answers(origin)) throw new Error(`something already answers on ${origin}; the flows need that port for their own server`);

  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: DEVSERVER_DIR,
    env: { ...process.env, VELORN_DEVSERVER_PORT: port, VELORN_DEVSERVER_TEST_MODE: "1", VELORN_DEVSERVER_DB: ":memory:" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout?.on("data", (chunk) => (output += chunk));
  child.stderr?.on("data", (chunk) => (output += chunk));

  const stop = async () => {
    if (exited(child)) return;
    const gone = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await gone;
  };

  try {
    await waitFor(`the development server on ${origin}`, async () => {
      if (exited(child)) throw new Error(`the development server exited: ${output}`);
      await hook(origin, "/__test/mail?to=");
      return true;
    });
  } catch (error) {
    await stop();
    throw error;
  }

  const mail = async (address: string) =>
    (await hook<{ messages: SentMail[] }>(origin, `/__test/mail?to=${encodeURIComponent(address)}`)).messages;
  return {
    origin,
    mail,
    async lastCode(address) {
      const messages = await mail(address);
      const code = messages[messages.length - 1]?.code;
      if (!code) throw new Error(`no code was mailed to ${address}`);
      return code;
    },
    totp: (email) => hook(origin, `/__test/totp?email=${encodeURIComponent(email)}`),
    async call(method, pathname, body, token) {
      const reply = await fetch(origin + pathname, {
        method,
        headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await reply.text();
      if (!reply.ok) throw new Error(`${method} ${pathname} answered ${reply.status}: ${text}`);
      return text ? JSON.parse(text) : null;
    },
    output: () => output,
    stop,
  };
}

/**
 * Gives a flow file its own server (`start`'s, the plain one unless given): started before its first
 * test, stopped after its last. The handle works from the first test on.
 */
export function useDevServer(start: () => Promise<DevServer> = () => startDevServer()): DevServer {
  let server: DevServer | undefined;
  beforeAll(async () => {
    server = await start();
  });
  afterAll(async () => {
    await server?.stop();
  });
  const running = (): DevServer => {
    if (!server) throw new Error("the development server is not running; use it from inside a test");
    return server;
  };
  return {
    get origin() {
      return running().origin;
    },
    mail: (address) => running().mail(address),
    lastCode: (address) => running().lastCode(address),
    totp: (email) => running().totp(email),
    call: (method, pathname, body, token) => running().call(method, pathname, body, token),
    output: () => running().output(),
    stop: () => running().stop(),
  };
}
