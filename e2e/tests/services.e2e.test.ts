import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startServer, type RunningServer } from "../../devserver/src/app.ts";
import { defaultSettings } from "../../devserver/src/settings.ts";
import { freshIdentity, lastCode } from "../../devserver/test/support/accounts.ts";
import { call } from "../../devserver/test/support/http.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { restartPage as restartAppPage } from "../harness/page-actions.ts";

// The app reaches the server only at the API origin it was built for.
const apiOrigin = new URL(process.env.VELORN_API_ORIGIN ?? "http://127.0.0.1:4000");
const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let app: RunningApp;
let server: RunningServer | null = null;

beforeAll(async () => {
  app = await launchApp();
});

afterAll(async () => {
  // The signed-in user's theme and the last user stay on the device: leave the next file a fresh one.
  await app?.session.execute("localStorage.clear();");
  await app?.invoke("secure_store_delete", { key: "vn.refreshToken" });
  await app?.close();
  await server?.close();
});

async function secret(key: string): Promise<string | null> {
  const answer = await app.invoke("secure_store_get", { key });
  if (!answer.ok) throw new Error(answer.error);
  return answer.value as string | null;
}

async function setSecret(key: string, value: string): Promise<void> {
  const answer = await app.invoke("secure_store_set", { key, value });
  if (!answer.ok) throw new Error(answer.error);
}

const restartPage = () => restartAppPage(app);

describe("the page's services in the host", () => {
  it("make the device id in the secure store at start, then land on sign-in without a stored session", async () => {
    await app.invoke("secure_store_delete", { key: "vn.deviceId" });
    await app.invoke("secure_store_delete", { key: "vn.refreshToken" });
    await restartPage();
    await app.waitForPage("window.location.hash === '#/sign-in'");
    expect(await secret("vn.deviceId")).toMatch(UUID_V7);
  });

  it("keep a stored session while the API origin cannot be reached, and offer Retry", async () => {
    await expect(fetch(apiOrigin), `nothing may serve ${apiOrigin.origin} yet`).rejects.toThrow();
    await setSecret("vn.refreshToken", "refresh-token-of-an-earlier-run");
    await restartPage();
    await app.waitForPage("document.querySelector('[data-testid=boot-retry]')");
    const notice = await app.session.execute<string>("return document.querySelector('[data-testid=boot-screen] [role=alert]').textContent;");
    expect(notice).toContain("Can't reach Velorn servers.");
    await app.screenshot("boot-offline");
    await app.session.execute("localStorage.setItem('vn.theme', 'light');");
    await restartPage();
    await app.waitForPage("document.querySelector('[data-testid=boot-retry]')");
    await app.screenshot("boot-offline-light");
    await app.session.execute("localStorage.removeItem('vn.theme');");
    expect(await secret("vn.refreshToken")).toBe("refresh-token-of-an-earlier-run");
  });

  it("resume a session from the server at the API origin, which rotates the refresh token", async () => {
    server = await startServer(defaultSettings({ port: Number(apiOrigin.port), testMode: true }));
    const deviceId = await secret("vn.deviceId");
    const identity = freshIdentity("e2e");
    expect((await call(server.origin, "POST", "/v1/auth/signup", { body: identity })).status).toBe(200);
    const verified = await call(server.origin, "POST", "/v1/auth/signup/verify", {
      body: {
        email: identity.email,
        code: await lastCode(server.origin, identity.email),
        password: identity.password,
        device: { deviceId, name: "e2e", platform: "linux", appVersion: "0.11.4" },
      },
    });
    expect(verified.status).toBe(200);
    const issued = verified.body.tokens.refreshToken as string;
    await setSecret("vn.refreshToken", issued);

    // A new page: the one before keeps the refresh token it read in memory, as the app does.
    await restartPage();
    // A new account has no encryption keys yet, so the signed-in user is led to set them up.
    await app.waitForPage("window.location.hash === '#/encryption/setup'");
    const rotated = await waitFor("the rotated refresh token", async () => {
      const stored = await secret("vn.refreshToken");
      return stored && stored !== issued ? stored : undefined;
    });
    expect(rotated).not.toBe(issued);
  });

  it("sign out and delete the refresh token when the server refuses to renew the session", async () => {
    await setSecret("vn.refreshToken", "a-refresh-token-the-server-never-issued");
    await restartPage();
    await app.waitForPage("window.location.hash === '#/sign-in'");
    expect(await secret("vn.refreshToken")).toBeNull();
  });
});
