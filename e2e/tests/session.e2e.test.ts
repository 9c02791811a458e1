import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { launchAgain, launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions, restartPage } from "../harness/page-actions.ts";
import { freshProfile, type Profile } from "../harness/profile.ts";

const server = useDevServer();
const stamp = Date.now().toString(36);
const account = {
  email: `ada.${stamp}@example.com`,
  password: "Analytical1843",
  username: `ada_${stamp}`.slice(0, 30),
  passphrase: "a long passphrase for the engine",
};
// Home leads a user who has no workspace yet to the first-workspace screen.
const HOME_OF_NEW_USER = "#/onboarding/workspace";
const newPassphrase = "another passphrase, chosen on recovery";

let app: RunningApp | null = null;
let profile: Profile | null = null;
let recoveryWords: string[] = [];
let recoveryCodes: string[] = [];

async function forgetDevice(running: RunningApp, userId: string | null): Promise<void> {
  const keys = ["vn.refreshToken", "vn.deviceId", ...(userId ? [`vn.userPrivateKey.${userId}`] : [])];
  for (const key of keys) await running.invoke("secure_store_delete", { key });
}

async function start(): Promise<{ running: RunningApp; page: ReturnType<typeof pageActions>; profile: Profile }> {
  if (app) await app.close();
  profile?.remove();
  profile = freshProfile();
  app = await launchApp({ env: profile.env });
  // The driver's first navigation cuts the host's own first load short: start the page once more.
  await restartPage(app);
  return { running: app, page: pageActions(app), profile };
}

const userId = (running: RunningApp) =>
  running.session.execute<string | null>(`return localStorage.getItem("vn.lastUser");`);

async function signInWithPassword(page: ReturnType<typeof pageActions>): Promise<void> {
  await page.type("signin-email", account.email);
  await page.type("signin-password", account.password);
  await page.click("signin-submit");
}

const apiCall = (method: string, pathname: string, body?: unknown, token?: string) => server.call(method, pathname, body, token);

afterAll(async () => {
  if (app) {
    await forgetDevice(app, await userId(app).catch(() => null));
    await app.close();
  }
  profile?.remove();
});

describe("session and encryption in the real app", () => {
  it("signs a new user up, sets up encryption with the Recovery Key saved to a file, signs out, signs in and unlocks", async () => {
    const { running, page, profile } = await start();
    await page.route("#/sign-in");
    await page.screenshotBothThemes("signin");

    await page.click("signin-forgot-link");
    await page.route("#/forgot-password");
    await page.type("forgot-email", account.email);
    await page.screenshotBothThemes("forgot-password");
    await page.click("forgot-submit");
    await page.route(`#/reset-password?email=${encodeURIComponent(account.email)}`);
    await page.type("reset-password", "abc");
    await page.screenshotBothThemes("reset-password");
    // The way back carries no test id: follow it by its text.
    await running.session.click(await running.session.findElement(".vn-auth-footer a[href='#/sign-in']"));
    await page.route("#/sign-in");

    await page.click("signin-signup-link");
    await page.route("#/sign-up");
    await page.type("signup-first-name", "Ada");
    await page.type("signup-username", account.username);
    await page.type("signup-email", account.email);
    await page.type("signup-password", account.password);
    await running.waitForPage(`document.querySelector('[data-testid="signup-username"]').closest('.vn-text-field').textContent.includes("is available")`);
    await page.screenshotBothThemes("signup");
    await page.click("signup-submit");

    await page.route(`#/verify-email?email=${encodeURIComponent(account.email)}`);
    await page.screenshotBothThemes("verify-email");
    // The code arrives in the first box at once, as the desktop's autofill delivers it.
    await page.type("verify-otp-digit-0", await server.lastCode(account.email));

    // The guards lead a user without keys to their set-up, in the theme the sign-up showed.
    await page.route("#/encryption/setup");
    expect(await running.session.execute(`return localStorage.getItem("vn.theme") + " " + document.documentElement.dataset.theme;`)).toBe("dark dark");
    await page.type("enc-passphrase", account.password);
    await page.type("enc-passphrase-confirm", account.password);
    expect(await running.session.execute(`return document.querySelector('[data-rule="differs"]').dataset.ok;`)).toBe("false");
    await page.type("enc-passphrase", account.passphrase);
    await page.type("enc-passphrase-confirm", account.passphrase);
    await page.screenshotBothThemes("encryption-setup-passphrase");
    await page.click("enc-continue");

    await page.shown("enc-recovery-words", 60_000);
    await page.screenshotBothThemes("encryption-setup-words");
    await page.click("enc-recovery-save");
    const file = path.join(profile.saves, "Velorn-Recovery-Key.txt");
    await waitFor("the Recovery Key file", async () => (existsSync(file) ? true : undefined));
    recoveryWords = [...readFileSync(file, "utf8").matchAll(/^\s*\d+\. (\S+)$/gm)].map((match) => match[1]!);
    expect(recoveryWords).toHaveLength(24);
    const shownWords = await running.session.execute<string[]>(
      `return [...document.querySelectorAll('[data-testid="enc-recovery-words"] li .vn-recovery__text')].map((li) => li.textContent);`,
    );
    expect(shownWords).toEqual(recoveryWords);
    await page.click("enc-recovery-ack");
    await page.click("enc-recovery-continue");

    for (const position of [3, 11, 20]) await page.type(`enc-confirm-${position}`, ` ${recoveryWords[position - 1]!.toUpperCase()} `);
    await page.screenshotBothThemes("encryption-setup-confirm");
    await page.click("enc-finish");
    await page.route(HOME_OF_NEW_USER, 30_000);

    // Signing out from the set-up screens is the only way out before the workbench: use the unlock screen's.
    const id = await userId(running);
    expect(id).toBeTruthy();
    await running.invoke("secure_store_delete", { key: `vn.userPrivateKey.${id}` });
    await restartPage(running);
    await page.route("#/encryption/unlock");
    await page.screenshotBothThemes("encryption-unlock");
    await page.click("unlock-signout");
    await page.route("#/sign-in");
    expect(await running.invoke("secure_store_get", { key: "vn.refreshToken" })).toEqual({ ok: true, value: null });

    await signInWithPassword(page);
    await page.route("#/encryption/unlock");
    await page.type("unlock-passphrase", "not the passphrase at all");
    await page.click("unlock-submit");
    expect(await page.text("unlock-error")).toBe("That passphrase is incorrect.");
    await page.type("unlock-passphrase", account.passphrase);
    await page.click("unlock-submit");
    await page.route(HOME_OF_NEW_USER, 30_000);
  });

  it("recovers with the Recovery Key on a fresh profile and chooses a new passphrase", async () => {
    if (app) await forgetDevice(app, await userId(app));
    const { running, page } = await start();
    await page.route("#/sign-in");
    await signInWithPassword(page);
    await page.route("#/encryption/unlock");
    await page.click("unlock-use-recovery");
    await page.route("#/encryption/recover");
    // All 24 words pasted into box 7 fill every box from the first.
    await page.paste("recover-word-7", recoveryWords.join(" "));
    const focused = () => running.session.execute<string>(`return document.activeElement.dataset.testid;`);
    expect(await focused()).toBe("recover-word-24");
    await page.screenshotBothThemes("encryption-recover");
    // A word that is none shows the danger border, also while its box has the focus: the focus ring
    // is drawn outside the border, not over it.
    await page.type("recover-word-5", "zzzz");
    for (const theme of ["dark", "light"]) {
      await running.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, [theme]);
      const box = await running.session.execute<{ border: string; ringOutside: boolean }>(
        `const style = getComputedStyle(document.querySelector('[data-testid="recover-word-5"]').closest(".vn-recover-box"));
         return { border: style.borderTopColor, ringOutside: style.outlineStyle === "none" || parseFloat(style.outlineOffset) >= 0 };`,
      );
      expect(box, theme).toEqual({ border: await page.tokenColour("--vn-color-status-danger"), ringOutside: true });
    }
    await page.screenshotBothThemes("encryption-recover-wrong-word");
    // Pasted again from another box, the words end on the same last box: the focus goes there again.
    await page.paste("recover-word-3", recoveryWords.join(" "));
    expect(await focused()).toBe("recover-word-24");
    await page.click("recover-continue");
    await page.shown("recover-passphrase", 60_000);
    await page.type("recover-passphrase", newPassphrase);
    await page.type("recover-passphrase-confirm", newPassphrase);
    await page.screenshotBothThemes("encryption-recover-passphrase");
    await page.click("recover-finish");
    await page.route(HOME_OF_NEW_USER, 60_000);

    // The new passphrase unlocks from now on.
    const id = await userId(running);
    await running.invoke("secure_store_delete", { key: `vn.userPrivateKey.${id}` });
    await restartPage(running);
    await page.route("#/encryption/unlock");
    await page.type("unlock-passphrase", newPassphrase);
    await page.click("unlock-submit");
    await page.route(HOME_OF_NEW_USER, 30_000);
  });

  it("signs in with a second factor from an authenticator app", async () => {
    const running = app!;
    const page = pageActions(running);
    const device = { deviceId: "01890a5d-ac96-774b-bcce-b302099a8058", name: "e2e", platform: "linux", appVersion: "0.11.4" };
    const { tokens } = await apiCall("POST", "/v1/auth/login", { email: account.email, password: account.password, device });
    await apiCall("POST", "/v1/me/mfa/totp/setup", {}, tokens.accessToken);
    const enabled = await apiCall("POST", "/v1/me/mfa/totp/enable", { code: (await server.totp(account.email)).code }, tokens.accessToken);
    recoveryCodes = enabled.recoveryCodes;

    await running.invoke("secure_store_delete", { key: "vn.refreshToken" });
    await restartPage(running);
    await page.route("#/sign-in");
    await signInWithPassword(page);
    await page.route("#/mfa");
    await page.screenshotBothThemes("mfa");
    await page.type("mfa-code-digit-0", "000000");
    expect(await page.text("mfa-error")).not.toBe("");
    expect(await running.session.execute(`return location.hash;`)).toBe("#/mfa");
    await page.type("mfa-code-digit-0", (await server.totp(account.email)).code);
    // This device still holds the user's key: the sign-in lands in the workspace directly.
    await page.route(HOME_OF_NEW_USER, 30_000);
  });

  it("says on the second-factor screen that e-mailed codes are off after a password reset by mailed code", async () => {
    const running = app!;
    const page = pageActions(running);
    // The mailbox alone resets the password (to the same one, which the flows after this one sign in with).
    await apiCall("POST", "/v1/auth/password/forgot", { email: account.email });
    await apiCall("POST", "/v1/auth/password/reset", { email: account.email, code: await server.lastCode(account.email), newPassword: account.password });

    await running.invoke("secure_store_delete", { key: "vn.refreshToken" });
    await restartPage(running);
    await page.route("#/sign-in");
    await signInWithPassword(page);
    await page.route("#/mfa");
    const mailed = (await server.mail(account.email)).length;
    await page.click("mfa-email");
    const emailOff = "E-mailed codes are off after a password reset; use your authenticator app or a recovery code.";
    await running.waitForPage(`document.querySelector(".vn-auth-card")?.textContent.includes(${JSON.stringify(emailOff)})`);
    expect(await running.session.execute(`return document.querySelector('[data-testid="mfa-code-digit-0"]');`)).toBeNull();
    expect(await running.session.execute(`return document.querySelector('[data-testid="mfa-submit"]').disabled;`)).toBe(true);
    expect(await server.mail(account.email)).toHaveLength(mailed);
    await page.screenshotBothThemes("mfa-email-off");
    // The sign-in through the browser below completes with a recovery code, which turns them on again.
    await page.click("mfa-back");
    await page.route("#/sign-in");
  });

  it("signs in through the system browser and returns through the callback link of a second launch", async () => {
    const running = app!;
    const page = pageActions(running);
    await running.invoke("secure_store_delete", { key: "vn.refreshToken" });
    await restartPage(running);
    await page.route("#/sign-in");
    await page.click("signin-github");
    await page.shown("signin-browser-waiting");
    await page.screenshotBothThemes("signin-browser-waiting");

    const [opened] = await waitFor("the recorded browser page", async () => {
      const urls = profile!.openedUrls();
      return urls.length > 0 ? urls : undefined;
    });
    const loginPage = new URL(opened!);
    expect(`${loginPage.origin}${loginPage.pathname}`).toBe(`${server.origin}/auth/login`);
    expect(loginPage.searchParams.get("provider")).toBe("github");
    expect((await fetch(loginPage)).status).toBe(200);

    // The page asks for the second factor; a recovery code answers it.
    const form = new URLSearchParams({
      client: loginPage.searchParams.get("client")!,
      code_challenge: loginPage.searchParams.get("code_challenge")!,
      state: loginPage.searchParams.get("state")!,
      redirect_uri: loginPage.searchParams.get("redirect_uri")!,
      provider: "github",
      email: account.email,
      password: account.password,
      code: recoveryCodes[0]!,
    });
    const finished = await fetch(`${server.origin}/auth/login`, { method: "POST", body: form, redirect: "manual" });
    expect(finished.status).toBe(303);
    const callback = finished.headers.get("location")!;
    expect(callback.startsWith("velorn://auth/callback?")).toBe(true);

    expect(await launchAgain([callback])).toBe(0);
    await page.route(HOME_OF_NEW_USER, 30_000);
    expect(await running.session.execute(`return document.querySelector('[data-testid="signin-browser-waiting"]');`)).toBeNull();
  });

  it("asks for the sign-up's password when the verify screen no longer holds it", async () => {
    const running = app!;
    const page = pageActions(running);
    const grace = { email: `grace.${stamp}@example.com`, password: "Compiler1952", username: `grace_${stamp}`.slice(0, 30), firstName: "Grace", lastName: "" };
    // Signed up elsewhere (or before a restart): this window never held the password.
    await apiCall("POST", "/v1/auth/signup", grace);
    await running.invoke("secure_store_delete", { key: "vn.refreshToken" });
    await restartPage(running);
    await page.route("#/sign-in");
    await running.session.execute(`location.hash = arguments[0];`, [`#/verify-email?email=${encodeURIComponent(grace.email)}`]);
    await page.type("verify-otp-digit-0", await server.lastCode(grace.email));
    await page.shown("verify-password");
    expect(await running.session.execute<string>(`return document.querySelector('[data-testid="verify-password"]').closest(".vn-text-field").textContent;`)).toContain(
      "Enter the password you chose when you signed up.",
    );
    await page.screenshotBothThemes("verify-password");
    await page.type("verify-password", grace.password);
    await page.click("verify-submit");
    await page.route("#/encryption/setup", 30_000);
  });
});
