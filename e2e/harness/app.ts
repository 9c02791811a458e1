// Starts the real Velorn host under WebKitWebDriver and gives tests a handle on its window.
// Run inside scripts/with-session.sh: it provides the display, the private session bus with the
// Secret Service and the private HOME the host writes to.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { processIds, processStatus } from "./processes.ts";
import { WebDriverSession } from "./webdriver.ts";

export const hostBinary = (): string => {
  const binary = process.env.VELORN_HOST_BINARY;
  if (!binary) throw new Error("VELORN_HOST_BINARY must name the built host executable");
  return binary;
};

const freePort = (): Promise<number> =>
  new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address ? resolve(address.port) : reject(new Error("no port"))));
    });
  });

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// A wait's bound turns a hang into a message naming what never came; it measures no speed. On a
// machine with every core busy a cold start of the window alone took longer than twenty seconds.
async function waitFor<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 60_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ""}`);
}

export interface RunningApp {
  session: WebDriverSession;
  /** Calls a host command through the page's bridge; resolves with { ok, value } or { ok: false, error }. */
  invoke(command: string, args?: Record<string, unknown>): Promise<InvokeResult>;
  /** Waits until `predicate` (a page-side expression) is truthy and answers its value. */
  waitForPage<T>(expression: string, timeoutMs?: number): Promise<T>;
  /** Saves a screenshot of the display, as a person would see it, under e2e/artifacts/<name>.png. */
  screenshot(name: string): Promise<string>;
  /** Output of the driver and the host so far. */
  output(): string;
  /** The process id of the running host (the driver's child), or undefined once it has ended. */
  hostPid(): number | undefined;
  close(): Promise<void>;
}

/** The living (not defunct) children of `parent` that run `binary`. */
function childrenRunning(parent: number, binary: string): number[] {
  const target = realpathSync(binary);
  return processIds().filter((pid) => {
    const status = processStatus(pid);
    if (!status || status.parent !== parent || status.state === "Z") return false;
    try {
      return realpathSync(`/proc/${pid}/exe`) === target;
    } catch {
      return false;
    }
  });
}

export type InvokeResult = { ok: true; value: unknown } | { ok: false; error: string };

export interface LaunchOptions {
  /** Another build of the host or a copy of it; VELORN_HOST_BINARY by default. */
  binary?: string;
  /** Variables the host gets on top of the session's own (a fresh profile's directories, test seams). */
  env?: Record<string, string>;
  /**
   * Runs the app in a desktop session of its own (display, session bus, Secret Service and HOME), so
   * that a second user's app can run beside the first: one session holds one running instance.
   */
  ownSession?: boolean;
}

const WITH_SESSION = path.resolve(import.meta.dirname, "..", "..", "scripts", "with-session.sh");

/** The driver, in this session or in a new one whose display and its authority file are written to `displayFile`. */
function spawnDriver(port: number, env: NodeJS.ProcessEnv, displayFile: string | null): ChildProcess {
  const args = [`--port=${port}`, "--host=127.0.0.1"];
  if (!displayFile) return spawn("WebKitWebDriver", args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const { DISPLAY: _display, VELORN_IN_SESSION: _inSession, DBUS_SESSION_BUS_ADDRESS: _bus, GNOME_KEYRING_CONTROL: _keyring, ...outside } = env;
  return spawn(WITH_SESSION, ["sh", "-c", `printf '%s\n%s' "$DISPLAY" "$XAUTHORITY" > "$0"; exec WebKitWebDriver "$@"`, displayFile, ...args], {
    env: outside,
    stdio: ["ignore", "pipe", "pipe"],
  });
}

/** Starts the host under the driver. */
export async function launchApp(options: LaunchOptions = {}): Promise<RunningApp> {
  const binary = options.binary ?? hostBinary();
  const port = await freePort();
  let output = "";
  const displayFile = options.ownSession ? path.join(mkdtempSync(path.join(tmpdir(), "velorn-display-")), "display") : null;
  // The driver starts the host, which inherits the driver's environment.
  const driver = spawnDriver(port, { ...process.env, ...options.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" }, displayFile);
  driver.stdout?.on("data", (chunk) => (output += chunk));
  driver.stderr?.on("data", (chunk) => (output += chunk));
  const baseUrl = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver", async () => ((await fetch(`${baseUrl}/status`)).ok ? true : undefined));

  const session = await WebDriverSession.create(baseUrl, {
    alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
  });

  const invoke = (command: string, args: Record<string, unknown> = {}) =>
    session.executeAsync<InvokeResult>(
      `const [command, args, done] = arguments;
       window.__VELORN_IPC__.invoke(command, args).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error: String(error) }));`,
      [command, args],
    );

  // A page that never came to the awaited state is named by where it stood instead: its route and
  // the start of what it showed.
  const whereThePageIs = () =>
    session
      .execute<string>(`return location.hash + " showing " + JSON.stringify((document.body?.innerText ?? "").slice(0, 300));`)
      .catch((error: unknown) => `unreadable (${String(error)})`);
  const waitForPage = <T>(expression: string, timeoutMs?: number) =>
    waitFor<T>(
      expression,
      async () => {
        const value = await session.execute<T | null | false>(`return (${expression}) || null;`);
        return value ? value : undefined;
      },
      timeoutMs,
    ).catch(async (error: unknown) => {
      throw new Error(`${error instanceof Error ? error.message : String(error)}; the page is at ${await whereThePageIs()}`);
    });

  await waitForPage("document.readyState === 'complete' && window.__VELORN_IPC__");
  // Screenshots are taken of the display the app shows on.
  const [DISPLAY = "", XAUTHORITY = ""] = displayFile ? readFileSync(displayFile, "utf8").split("\n") : [];
  const displayEnv = displayFile ? { ...process.env, DISPLAY, XAUTHORITY } : process.env;

  return {
    session,
    invoke,
    waitForPage,
    output: () => output,
    hostPid: () => (driver.pid === undefined ? undefined : childrenRunning(driver.pid, binary)[0]),
    async screenshot(name) {
      const dir = path.resolve(import.meta.dirname, "..", "artifacts");
      mkdirSync(dir, { recursive: true });
      const file = path.join(dir, `${name}.png`);
      // The X display rather than the driver: WebDriver screenshots of a shown window hang under Xvfb.
      await new Promise<void>((resolve, reject) =>
        execFile("/usr/bin/import", ["-window", "root", file], { env: displayEnv }, (error) => (error ? reject(error) : resolve())),
      );
      return file;
    },
    async close() {
      await session.delete().catch(() => undefined);
      driver.kill("SIGTERM");
      await new Promise((resolve) => (driver.exitCode !== null ? resolve(null) : driver.once("exit", resolve)));
      if (displayFile) rmSync(path.dirname(displayFile), { recursive: true, force: true });
    },
  };
}

/** Starts the host binary a second time with `args` and answers its exit status. */
export function launchAgain(args: string[], timeoutMs = 15_000): Promise<number | null> {
  return new Promise((resolve, reject) => {
    const child = spawn(hostBinary(), args, { stdio: "ignore" });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the second launch did not exit"));
    }, timeoutMs);
    child.once("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

/** Waits until `probe` answers true. */
const until = (what: string, probe: () => Promise<boolean>, timeoutMs?: number): Promise<true> =>
  waitFor(what, async () => ((await probe()) ? true : undefined), timeoutMs);

export { waitFor, until, sleep };
