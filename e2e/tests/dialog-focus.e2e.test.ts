// Where the keyboard focus is when a dialog opens and after it closes, under a real pointer and keys.
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { until, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openSeededWorkbench, seedItems, type SeededAccount, type SeededWorkbench } from "../harness/seeded-workbench.ts";
import { screenPointOf, xInput } from "../harness/x-input.ts";

const server = useDevServer();
let workbench: SeededWorkbench | null = null;
const ids = { collection: "" };

const seedShop = (account: SeededAccount) =>
  seedItems(account, (seed) => {
    ids.collection = seed.createItem("collection", null, { name: "Shop" })!.id;
  });

beforeAll(async () => {
  await readyCrypto();
  workbench = await openSeededWorkbench(server, { seed: seedShop });
  await pageActions(app()).shown(`tree-collection-${ids.collection}`);
});

afterAll(async () => {
  await workbench?.close();
});

const app = (): RunningApp => workbench!.app;
const focused = () => app().session.execute<string | null>(`return document.activeElement?.dataset?.testid ?? document.activeElement?.tagName ?? null;`);
const dialogShown = () => app().session.execute<boolean>(`return document.querySelector('[role="dialog"]') !== null;`);

describe("a dialog opened from a menu", () => {
  it.each([
    ["the workspace settings, from the switcher's menu", (): string => "header-workspace-switcher", 1, "header-workspace-settings"],
    ["the export, from a collection's context menu", (): string => `tree-collection-${ids.collection}`, 3, "menu-export"],
  ] as const)("gives the focus back to what opened the menu on Escape: %s", async (_case, opener, button, entry) => {
    const x = xInput(app());
    await x.moveThrough([await screenPointOf(app(), opener())]);
    await x.clickHere(button);
    await pageActions(app()).shown(entry);
    await x.click(entry);
    await until("the dialog open", dialogShown);
    await until("the focus inside the dialog", async () => (await app().session.execute<boolean>(`return document.activeElement?.closest('[role="dialog"]') != null;`)));
    expect(await focused()).not.toBe("dialog-close");
    await x.keys("Escape");
    await until("the dialog closed", async () => !(await dialogShown()));
    await until("the focus back", async () => (await focused()) === opener()).catch(async (failure) => {
      throw new Error(`${String(failure)}; the focus is on ${await focused()}`);
    });
  });

  it("opens Invite people with the focus in its address field, where typing goes", async () => {
    const page = pageActions(app());
    const x = xInput(app());
    await x.click("header-workspace-switcher");
    await page.shown("header-workspace-settings");
    await x.click("header-workspace-settings");
    await page.click("workspace-settings-members");
    await x.click("members-invite");
    await until("the address field focused", async () => (await focused()) === "invite-input");
    await x.type("ann@example.test");
    await until("the address typed", async () => (await app().session.execute<string>(`return document.querySelector('[data-testid="invite-input"]').value;`)) === "ann@example.test");
    await page.screenshotBothThemes("dialog-focus-invite");
    await x.keys("Escape");
    await until("the invite closed", async () => (await app().session.execute<boolean>(`return document.querySelector('[data-testid="invite-dialog"]') === null;`)));
    await x.keys("Escape");
    await until("the settings closed", async () => !(await dialogShown()));
  });
});
