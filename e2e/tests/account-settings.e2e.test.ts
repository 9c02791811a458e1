// The account and security settings in the real app against the local server: a password change
// that the next sign-in needs, the end of another device's session, and two-factor turned on with a
// code that the test computes from the key the pane shows, then asked for at sign-in.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { totpCodeAt, totpStep } from "../../devserver/src/security/totp.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions, restartPage } from "../harness/page-actions.ts";
import { freshProfile, type Profile } from "../harness/profile.ts";

const server = useDevServer();
const stamp = Date.now().toString(36);
const account = { email: `grace.${stamp}@example.com`, username: `grace_${stamp}`.slice(0, 30), firstName: "Grace", lastName: "" };
const firstPassword = "Compiler1952";
const newPassword = "Nanosecond1906";
const passphrase = "a passphrase for the settings flows";
const otherDevice = { deviceId: "01890a5d-ac96-774b-bcce-b30209900001", name: "Other laptop", platform: "macos", appVersion: "0.11.4" };

let app: RunningApp | null = null;
let profile: Profile | null = null;
type Page = ReturnType<typeof pageActions>;

async function apiCall(method: string, pathname: string, body?: unknown, token?: string): Promise<{ status: number; body: any }> {
  const reply = await fetch(server.origin + pathname, {
    method,
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  return { status: reply.status, body: text ? JSON.parse(text) : null };
}

const userId = (running: RunningApp) => running.session.execute<string | null>(`return localStorage.getItem("vn.lastUser");`);

async function signIn(page: Page, password: string): Promise<void> {
  await page.type("signin-email", account.email);
  await page.type("signin-password", password);
  await page.click("signin-submit");
}

/** Signs out on this device only, as a fresh start without the stored session would. */
async function forgetSession(running: RunningApp): Promise<void> {
  await running.invoke("secure_store_delete", { key: "vn.refreshToken" });
  await restartPage(running);
}

/** Waits until the app shows a workspace, making the account's first one when it has none yet. */
async function reachWorkbench(running: RunningApp, page: Page): Promise<void> {
  await running.waitForPage<boolean>(`/^#\\/(onboarding\\/workspace|w\\/)/.test(location.hash)`, 30_000);
  if ((await running.session.execute<string>("return location.hash;")).startsWith("#/onboarding/workspace")) {
    await page.shown("onboarding-submit");
    await page.click("onboarding-submit");
  }
  await running.waitForPage<boolean>(`location.hash.startsWith("#/w/") && document.querySelector('[data-testid="statusbar-console"]') !== null`, 30_000);
}

/** The settings dialog, opened with its shortcut in the workbench, on the pane asked for. */
async function openSettings(running: RunningApp, page: Page, pane: "account" | "security"): Promise<void> {
  await reachWorkbench(running, page);
  await running.session.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: ",", code: "Comma", ctrlKey: true, bubbles: true }));`);
  await page.shown("settings-dialog");
  await page.click(`settings-nav-${pane}`);
}

afterAll(async () => {
  if (app) {
    const id = await userId(app).catch(() => null);
    for (const key of ["vn.refreshToken", "vn.deviceId", ...(id ? [`vn.userPrivateKey.${id}`] : [])]) {
      await app.invoke("secure_store_delete", { key }).catch(() => undefined);
    }
    await app.close();
  }
  profile?.remove();
});

describe("account settings in the real app", () => {
  it("changes the password, after which only the new one signs in", async () => {
    const created = await apiCall("POST", "/v1/auth/signup", { ...account, password: firstPassword });
    expect(created.status).toBeLessThan(300);
    const verified = await apiCall("POST", "/v1/auth/signup/verify", { email: account.email, code: await server.lastCode(account.email), password: firstPassword, device: otherDevice });
    expect(verified.status).toBe(200);

    profile = freshProfile();
    app = await launchApp({ env: profile.env });
    const running = app;
    const page = pageActions(running);
    await restartPage(running);
    await page.route("#/sign-in");
    await signIn(page, firstPassword);

    // The keys are set up once, with the Recovery Key saved to a file for the confirmation.
    await page.route("#/encryption/setup");
    await page.type("enc-passphrase", passphrase);
    await page.type("enc-passphrase-confirm", passphrase);
    await page.click("enc-continue");
    await page.shown("enc-recovery-words", 60_000);
    await page.click("enc-recovery-save");
    const keyFile = path.join(profile.saves, "Velorn-Recovery-Key.txt");
    await waitFor("the Recovery Key file", async () => (existsSync(keyFile) ? true : undefined));
    const words = [...readFileSync(keyFile, "utf8").matchAll(/^\s*\d+\. (\S+)$/gm)].map((match) => match[1]!);
    await page.click("enc-recovery-ack");
    await page.click("enc-recovery-continue");
    for (const position of [3, 11, 20]) await page.type(`enc-confirm-${position}`, words[position - 1]!);
    await page.click("enc-finish");

    await openSettings(running, page, "account");
    expect(await page.text("settings-nav-account")).toBe("Account");
    expect(await running.session.execute(`return document.querySelector('[data-testid="settings-first-name"]').value;`)).toBe("Grace");
    await page.screenshotBothThemes("settings-account");

    // The e-mail change's code step, left again by Cancel: the address stays as it was.
    await page.type("email-new", `new.${account.email}`);
    await page.type("email-password", firstPassword);
    await page.click("email-send");
    await page.shown("email-code");
    expect(await page.text("email-section")).toContain(`Enter the 6-digit code we sent to new.${account.email}.`);
    await page.screenshotBothThemes("settings-account-email-code");
    await page.click("email-cancel");
    await page.shown("email-new");

    await page.click("delete-account-open");
    await page.shown("delete-account-dialog");
    await page.type("delete-account-confirm-text", "DELETE");
    await page.screenshotBothThemes("settings-account-delete");
    await running.session.execute(`[...document.querySelectorAll('[data-testid="dialog-close"]')].pop().click();`);
    await running.waitForPage<boolean>(`document.querySelector('[data-testid="delete-account-dialog"]') === null`);
    // Cancel asked for nothing more: one code was mailed, and no refusal of a second request shows.
    expect(await server.mail(`new.${account.email}`)).toHaveLength(1);
    expect(await running.session.execute(`return document.querySelector('[data-testid="email-error"]')?.textContent ?? null;`)).toBeNull();

    await page.type("password-current", firstPassword);
    await page.type("password-new", newPassword);
    await page.type("password-confirm", newPassword);
    await page.click("password-save");
    await page.toastShown("Password changed. Your other sessions were signed out.");
    expect(await running.session.execute(`return document.querySelector('[data-testid="password-new"]').value;`)).toBe("");
    await page.screenshotBothThemes("settings-account-password-changed");

    await forgetSession(running);
    await page.route("#/sign-in");
    await signIn(page, firstPassword);
    expect(await page.text("signin-error")).toBe("Incorrect email or password.");
    await signIn(page, newPassword);
    // The key stays on this device: the new password leads straight into the app.
    await reachWorkbench(running, page);
  });

  it("ends another device's session from the list", async () => {
    const running = app!;
    const page = pageActions(running);
    const other = await apiCall("POST", "/v1/auth/login", { email: account.email, password: newPassword, device: otherDevice });
    expect(other.status).toBe(200);
    const { body: listed } = await apiCall("GET", "/v1/me/sessions", undefined, other.body.tokens.accessToken);
    const otherSession = listed.sessions.find((session: { current: boolean }) => session.current).id as string;

    await openSettings(running, page, "security");
    await page.shown(`session-${otherSession}`);
    expect(await page.text(`session-${otherSession}`)).toContain("Other laptop");
    expect(await page.text(`session-${otherSession}`)).toContain("macOS · v0.11.4 · Last active");
    const rows = await running.session.execute<string[]>(
      `return [...document.querySelectorAll('[data-testid="sessions-section"] li')].map((row) => row.dataset.testid);`,
    );
    expect(rows[1]).toBe(`session-${otherSession}`);
    expect(await running.session.execute(`return document.querySelector('[data-testid="sessions-section"] li [data-testid="session-current"]') !== null;`)).toBe(true);
    await page.screenshotBothThemes("settings-security");

    await page.click(`session-revoke-${otherSession}`);
    await page.toastShown("Signed out of that session");
    await running.waitForPage<boolean>(`document.querySelector('[data-testid="session-${otherSession}"]') === null`);
    const refused = await apiCall("POST", "/v1/auth/refresh", { refreshToken: other.body.tokens.refreshToken, deviceId: otherDevice.deviceId });
    expect(refused.status).toBe(401);

    // The session this device had before its sign-in with the new password is still open: end the rest.
    const others = await running.session.execute<number>(`return document.querySelectorAll('[data-testid^="session-revoke-"]').length;`);
    expect(others).toBe(1);
    await page.click("sessions-revoke-others");
    expect(await running.session.execute(`return document.querySelector('[role="dialog"]:last-of-type')?.textContent ?? "";`)).toContain(
      "1 other session will be signed out. This device stays signed in.",
    );
    await page.click("sessions-revoke-others-confirm");
    await page.toastShown("Signed out of all other sessions");
    await running.waitForPage<boolean>(`document.querySelector('[data-testid="sessions-revoke-others"]').disabled`);
    expect(await running.session.execute(`return document.querySelectorAll('[data-testid="sessions-section"] li').length;`)).toBe(1);
  });

  it("turns two-factor on with a code computed from the shown key, saves the recovery codes, and asks for a code at sign-in", async () => {
    const running = app!;
    const page = pageActions(running);
    await openSettings(running, page, "security");
    await page.click("tfa-enable");
    await page.shown("tfa-setup");
    expect(await running.session.execute(`return document.querySelector('[data-testid="tfa-qr"]').naturalWidth > 0;`)).toBe(true);
    const secret = (await page.text("tfa-secret")).trim();
    await page.screenshotBothThemes("settings-two-factor-setup");
    const enabledAt = totpStep(Date.now());
    await page.type("tfa-code-digit-0", totpCodeAt(secret, enabledAt));

    await page.shown("tfa-codes");
    const shownCodes = await running.session.execute<string[]>(
      `return [...document.querySelectorAll('[data-testid="tfa-codes"] li')].map((li) => li.textContent);`,
    );
    expect(shownCodes).toHaveLength(10);
    await page.screenshotBothThemes("settings-two-factor-codes");
    await page.click("tfa-save");
    const codesFile = path.join(profile!.saves, "velorn-recovery-codes.txt");
    await waitFor("the recovery-code file", async () => (existsSync(codesFile) ? true : undefined));
    expect(readFileSync(codesFile, "utf8")).toBe(`Velorn recovery codes\nEach code works once.\n\n${shownCodes.join("\n")}\n`);
    await page.click("tfa-saved");
    await page.click("tfa-done");
    await page.toastShown("Two-factor authentication is on");
    expect(await page.text("tfa-status")).toContain("On · Signing in with a password also asks for a code");

    // Shown once: neither the key nor a code stays in the page's storage.
    const stored = await running.session.execute<string>(
      `return [localStorage, sessionStorage].flatMap((s) => Object.keys(s).map((k) => s.getItem(k))).join("\\n");`,
    );
    for (const kept of [secret, ...shownCodes]) expect(stored).not.toContain(kept);

    await forgetSession(running);
    await page.route("#/sign-in");
    await signIn(page, newPassword);
    await page.route("#/mfa");
    // The step of turning on is spent; the next one is within the allowed drift.
    await page.type("mfa-code-digit-0", totpCodeAt(secret, enabledAt + 1));
    await reachWorkbench(running, page);
  });
});
