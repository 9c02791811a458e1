// The Encryption and About panes of the settings dialog in the real app: a passphrase change that
// refuses a wrong current passphrase, after which only the new passphrase unlocks the account on the
// next sign-in; and the About pane naming the running version.
import { afterAll, describe, expect, it } from "vitest";
import type { RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openSeededWorkbench, SEEDED_PASSPHRASE, signInUntilUnlock, type SeededWorkbench } from "../harness/seeded-workbench.ts";

const server = useDevServer();
const newPassphrase = "another long passphrase, chosen later";
let workbench: SeededWorkbench | null = null;

afterAll(async () => {
  await workbench?.close();
});

/** The error shown under a field: the element the input names as its description. */
const fieldError = (app: RunningApp, testId: string) =>
  app.waitForPage<string>(
    `document.querySelector('.vn-text-field__error#' + CSS.escape(document.querySelector('[data-testid="${testId}"]')?.getAttribute("aria-describedby") ?? "-"))?.textContent`,
  );

describe("encryption settings in the real app", () => {
  it("changes the passphrase only with the current one, and the next sign-in unlocks only with the new one", async () => {
    workbench = await openSeededWorkbench(server);
    const { app, account } = workbench;
    const page = pageActions(app);

    await app.session.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: ",", code: "Comma", ctrlKey: true, bubbles: true }));`);
    await page.shown("settings-dialog");
    await page.click("settings-nav-about");
    const info = await app.invoke("app_info");
    if (!info.ok) throw new Error(info.error);
    expect(await page.text("settings-about-version")).toBe((info.value as { version: string }).version);
    await page.screenshotBothThemes("settings-about");

    await page.click("settings-nav-encryption");
    await page.type("security-current", "not the passphrase at all");
    await page.type("security-new", newPassphrase);
    await page.type("security-new-confirm", newPassphrase);
    await page.screenshotBothThemes("settings-encryption");
    await page.click("security-change");
    expect(await fieldError(app, "security-current")).toBe("That passphrase is incorrect.");

    await page.type("security-current", SEEDED_PASSPHRASE);
    await page.click("security-change");
    await page.toastShown("Encryption passphrase changed");

    await app.session.execute(`document.querySelector('[data-testid="dialog-close"]').click();`);
    await page.click("header-account");
    await page.click("header-signout");
    await signInUntilUnlock(app, account);
    await page.type("unlock-passphrase", SEEDED_PASSPHRASE);
    await page.click("unlock-submit");
    expect(await page.text("unlock-error")).toBe("That passphrase is incorrect.");
    await page.type("unlock-passphrase", newPassphrase);
    await page.click("unlock-submit");
    await page.route(`#/w/${account.workspaceId}`);
    await page.shown("workbench");
  });
});
