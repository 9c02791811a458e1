import { execFile, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { apiOrigin, useDevServer } from "../harness/devserver.ts";

const WITH_SESSION = path.resolve(import.meta.dirname, "..", "..", "scripts", "with-session.sh");

let app: RunningApp;
const server = useDevServer();

beforeAll(async () => {
  app = await launchApp();
});

afterAll(async () => {
  await app?.close();
});

describe("the WebDriver client on the real window", () => {
  it("finds, clicks and reads elements of the page", async () => {
    await app.waitForPage("document.querySelector('#root main')");
    const root = await app.session.findElement("#root");
    // The driver's text of flex and grid layouts leaves out the line breaks between their items; and
    // parts of the screen (its version line) may still arrive, so the two are compared once the screen
    // has text and both agree.
    const words = (text: string) => text.replace(/\s+/g, "");
    const shown = await waitFor("the driver's text to be the page's", async () => {
      const read = await app.session.text(root);
      const page = await app.session.execute<string>("return document.querySelector('#root').innerText;");
      return words(page) !== "" && words(read) === words(page) ? page : undefined;
    });
    expect(shown.trim()).not.toBe("");

    // A control whose click handler tells a real pointer click from a scripted one.
    await app.session.execute(`
      const probe = document.createElement("button");
      probe.id = "harness-probe";
      probe.style.cssText = "position: fixed; top: 8px; left: 8px; z-index: 2147483647";
      probe.textContent = "waiting";
      probe.addEventListener("click", (event) => { probe.textContent = event.isTrusted ? "clicked" : "scripted"; });
      document.body.append(probe);`);
    try {
      const probe = await app.session.findElement("#harness-probe");
      expect(await app.session.text(probe)).toBe("waiting");
      await app.session.click(probe);
      expect(await app.session.text(probe)).toBe("clicked");
    } finally {
      await app.session.execute("document.getElementById('harness-probe')?.remove();");
    }
  });

  it("names where the page stood when a wait for it runs out", async () => {
    await app.waitForPage("document.body.innerText.trim() !== ''");
    const hash = await app.session.execute<string>("return location.hash;");
    await expect(app.waitForPage("window.__neverSet === true", 300)).rejects.toThrow(`the page is at ${hash} showing "`);
  });

  it("answers a missing element with WebDriver's own error", async () => {
    await expect(app.session.findElement("#no-such-element-here")).rejects.toMatchObject({ error: "no such element" });
  });
});

describe("the development server for flows", () => {
  it("runs on the app's API origin, where the app reaches it and its tests reach the hooks", async () => {
    expect(server.origin).toBe(apiOrigin());
    const fromPage = await app.session.executeAsync<{ status: number; available?: boolean } | string>(
      `const [origin, done] = arguments;
       fetch(origin + "/v1/auth/username-available?username=harness")
         .then(async (reply) => done({ status: reply.status, ...(await reply.json()) }), (error) => done(String(error)));`,
      [server.origin],
    );
    expect(fromPage).toMatchObject({ status: 200, available: true });
    // The hooks hand out codes and secrets: the page must not read them.
    const hookFromPage = await app.session.executeAsync<string>(
      `const [origin, done] = arguments;
       fetch(origin + "/__test/mail?to=").then(() => done("read"), () => done("refused"));`,
      [server.origin],
    );
    expect(hookFromPage).toBe("refused");
  });

  it("gives tests the codes it mails and the authenticator codes it accepts", async () => {
    const email = `harness-${Date.now()}@example.com`;
    const json = (method: string, route: string, body?: unknown, token?: string) =>
      fetch(server.origin + route, {
        method,
        headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
        body: body === undefined ? undefined : JSON.stringify(body),
      }).then(async (reply) => ({ status: reply.status, body: reply.status === 204 ? null : await reply.json() }));
    const identity = { email, password: "harness secret 9", username: `harness${Date.now()}`, firstName: "Harness", lastName: "" };
    expect((await json("POST", "/v1/auth/signup", identity)).status).toBe(200);
    expect(await server.mail(email)).toHaveLength(1);
    const device = { deviceId: "0193e1a4-7c2b-7d3e-8f00-000000000001", name: "Harness", platform: "linux", appVersion: "0.0.1" };
    const verified = await json("POST", "/v1/auth/signup/verify", { email, code: await server.lastCode(email), password: identity.password, device });
    expect(verified.status).toBe(200);
    const token = verified.body.tokens.accessToken as string;

    const setup = await json("POST", "/v1/me/mfa/totp/setup", undefined, token);
    const { code, secret } = await server.totp(email);
    expect(secret).toBe(setup.body.secret);
    const enabled = await json("POST", "/v1/me/mfa/totp/enable", { code }, token);
    expect(enabled.status).toBe(200);
    expect(enabled.body.recoveryCodes).toHaveLength(10);
  });
});

describe("scripts/with-session.sh", () => {
  let temp: string;
  beforeAll(() => {
    temp = mkdtempSync(path.join(tmpdir(), "velorn-session-test-"));
  });
  afterAll(() => rmSync(temp, { recursive: true, force: true }));

  // Outside any session, so that the script makes its own; its temporary HOME goes under `temp`.
  const sessionEnv = (withDisplay: boolean) => {
    const env: NodeJS.ProcessEnv = { ...process.env, TMPDIR: temp };
    delete env.VELORN_IN_SESSION;
    if (!withDisplay) delete env.DISPLAY;
    return env;
  };

  it.each([
    ["succeeds", 0, true],
    ["fails", 3, true],
    ["fails under its own virtual display", 4, false],
  ])("removes its HOME when the command %s", async (_case, status, withDisplay) => {
    const result = await new Promise<{ code: number | null; stdout: string }>((resolve) =>
      execFile(WITH_SESSION, ["bash", "-c", `echo "$HOME"; exit ${status}`], { env: sessionEnv(withDisplay) }, (error, stdout) =>
        resolve({ code: error ? (error.code as number) : 0, stdout }),
      ),
    );
    expect(result.code).toBe(status);
    const home = result.stdout.trim();
    expect(path.dirname(home)).toBe(temp);
    expect(existsSync(home)).toBe(false);
    expect(readdirSync(temp)).toEqual([]);
  });

  it.each([
    ["SIGTERM", 143],
    ["SIGINT", 130],
  ] as const)("stops the command and removes its HOME on %s", async (signal, status) => {
    const child = spawn(WITH_SESSION, ["bash", "-c", 'echo "$HOME $$"; exec sleep 60'], { env: sessionEnv(true), stdio: ["ignore", "pipe", "ignore"] });
    let stdout = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    const [home, commandPid] = (await waitFor("the session to start", async () => (stdout.includes("\n") ? stdout.trim().split(" ") : undefined))) as [string, string];
    expect(existsSync(home)).toBe(true);
    const exited = new Promise<number | null>((resolve) => child.once("exit", (code) => resolve(code)));
    child.kill(signal);
    expect(await exited).toBe(status);
    expect(existsSync(home)).toBe(false);
    expect(() => process.kill(Number(commandPid), 0)).toThrow();
  });
});
