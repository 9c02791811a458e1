import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { launchApp, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions, restartPage } from "../harness/page-actions.ts";

const server = useDevServer();
const stamp = Date.now().toString(36);
const account = {
  email: `grace.${stamp}@example.com`,
  password: "Compiler1952",
  username: `grace_${stamp}`.slice(0, 30),
  passphrase: "a long passphrase for workspaces",
};

const profileRoot = mkdtempSync(path.join(tmpdir(), "velorn-profile-"));
let app: RunningApp | null = null;

afterAll(async () => {
  if (app) {
    for (const key of ["vn.refreshToken", "vn.deviceId"]) await app.invoke("secure_store_delete", { key });
    await app.close();
  }
  rmSync(profileRoot, { recursive: true, force: true });
});

const api = (method: string, pathname: string, body?: unknown, token?: string) => server.call(method, pathname, body, token);

describe("the first workspace in the real app", () => {
  it("takes a new user from sign-up to the first-workspace screen and into the workspace they create", async () => {
    const dirs = { HOME: profileRoot, XDG_CONFIG_HOME: path.join(profileRoot, "config"), XDG_DATA_HOME: path.join(profileRoot, "data"), XDG_CACHE_HOME: path.join(profileRoot, "cache") };
    for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
    app = await launchApp({ env: dirs });
    // A session another flow left in the shared secure store must not sign this user in.
    await app.invoke("secure_store_delete", { key: "vn.refreshToken" });
    await restartPage(app);
    const page = pageActions(app);

    await page.route("#/sign-in");
    await page.click("signin-signup-link");
    await page.type("signup-first-name", "Grace");
    await page.type("signup-username", account.username);
    await page.type("signup-email", account.email);
    await page.type("signup-password", account.password);
    await app.waitForPage(`document.querySelector('[data-testid="signup-username"]').closest('.vn-text-field').textContent.includes("is available")`);
    await page.click("signup-submit");
    await page.route(`#/verify-email?email=${encodeURIComponent(account.email)}`);
    await page.type("verify-otp-digit-0", await server.lastCode(account.email));

    await page.route("#/encryption/setup");
    await page.type("enc-passphrase", account.passphrase);
    await page.type("enc-passphrase-confirm", account.passphrase);
    await page.click("enc-continue");
    await page.shown("enc-recovery-words", 60_000);
    const words = await app.session.execute<string[]>(
      `return [...document.querySelectorAll('[data-testid="enc-recovery-words"] li .vn-recovery__text')].map((li) => li.textContent);`,
    );
    await page.click("enc-recovery-ack");
    await page.click("enc-recovery-continue");
    for (const position of [3, 11, 20]) await page.type(`enc-confirm-${position}`, words[position - 1]!);
    await page.click("enc-finish");
    // The user has no workspace yet: home leads to the first-workspace screen.
    await page.route("#/onboarding/workspace", 30_000);
    await page.shown("onboarding-name");
    expect(await app.session.execute(`return document.querySelector('[data-testid="onboarding-name"]').value;`)).toBe("My Workspace");
    await page.screenshotBothThemes("onboarding-workspace");

    await page.type("onboarding-name", "   ");
    expect(await app.session.execute(`return document.querySelector('[data-testid="onboarding-submit"]').disabled;`)).toBe(true);

    // A failed creation says why and keeps the name for another try.
    await api("POST", "/__test/faults", { fail: { pathPrefix: "/v1/workspaces", count: 1, status: 500 } });
    await page.type("onboarding-name", "Analytical Engine");
    await page.click("onboarding-submit");
    await page.shown("onboarding-error");
    await page.screenshotBothThemes("onboarding-workspace-error");
    expect(await app.session.execute(`return document.querySelector('[data-testid="onboarding-name"]').value;`)).toBe("Analytical Engine");

    await page.click("onboarding-submit");
    const hash = await app.waitForPage<string>(`location.hash.startsWith("#/w/") && location.hash`, 30_000);
    const workspaceId = hash.slice("#/w/".length);

    // The server holds that workspace for the user, with its name sealed.
    const signedIn = await api("POST", "/v1/auth/login", {
      email: account.email,
      password: account.password,
      device: { deviceId: "01890a5d-ac96-774b-bcce-b302099a8059", name: "e2e", platform: "linux", appVersion: "0.11.4" },
    });
    const { workspaces } = await api("GET", "/v1/workspaces", undefined, signedIn.tokens.accessToken);
    expect(workspaces).toEqual([expect.objectContaining({ id: workspaceId, role: "owner", memberStatus: "active", currentKeyVersion: 1 })]);
    expect(JSON.stringify(workspaces[0].name)).not.toContain("Analytical");
    // Back does not return to the first-workspace screen: the route was replaced.
    // Home sends the user straight back into the workspace, so every route passed on the way is noted.
    const passed = await app.session.executeAsync<string[]>(
      `const done = arguments[arguments.length - 1];
       const seen = [];
       const finish = () => { window.removeEventListener("hashchange", note); clearTimeout(timer); done([...seen, location.hash]); };
       // Done once the page is back in the workspace; the timer only ends a wait that would never end.
       const note = () => { seen.push(location.hash); if (location.hash === ${JSON.stringify(hash)}) finish(); };
       const timer = setTimeout(finish, 20_000);
       window.addEventListener("hashchange", note);
       history.back();`,
    );
    expect(passed.length).toBeGreaterThan(1);
    expect(passed).not.toContain("#/onboarding/workspace");
    expect(passed.at(-1)).toBe(hash);
  });
});
