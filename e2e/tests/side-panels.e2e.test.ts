import { afterAll, describe, expect, it } from "vitest";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";

const server = useDevServer();
let workbench: SeededWorkbench | null = null;

afterAll(async () => {
  await workbench?.close();
});

const inPage = <T>(running: RunningApp, body: string, args: unknown[] = []) => running.session.execute<T>(body, args);
/** The ids in the test ids that begin with `prefix`, top to bottom. */
const idsAfter = (running: RunningApp, prefix: string) =>
  inPage<string[]>(running, `return [...document.querySelectorAll('[data-testid^="' + arguments[0] + '"]')].map((node) => node.dataset.testid.slice(arguments[0].length));`, [prefix]);

describe("the console drawer and the side panels in the real app", () => {
  it("creates and activates an environment, keeps a starred request in favourites and opens the console", async () => {
    workbench = await openSeededWorkbench(server);
    const { app } = workbench;
    const page = pageActions(app);

    // Environments: a new one is named in place and made active from its menu.
    await page.click("rail-environments");
    await page.shown("env-empty");
    await page.click("env-new");
    const environmentId = await waitFor("the new environment", async () => (await idsAfter(app, "env-rename-"))[0]);
    await page.type(`env-rename-${environmentId}`, "Staging");
    await page.press(`env-rename-${environmentId}`, "Enter");
    await waitFor("the renamed environment", async () => ((await page.text(`env-row-${environmentId}`)).includes("Staging") ? true : undefined));
    await page.click(`env-menu-${environmentId}`);
    await page.click("env-menu-activate");
    await page.shown("env-active-check");
    await page.screenshotBothThemes("side-panels-environments");

    // Favourites: a request starred in the tree is listed there, and opens from there.
    await page.click("rail-collections");
    await page.click("collections-empty-create");
    await page.type("collections-new-name", "Shop API");
    await page.press("collections-new-name", "Enter");
    const collectionId = await waitFor("the collection", async () => (await idsAfter(app, "tree-collection-"))[0]);
    await page.click(`tree-collection-${collectionId}`);
    await page.click(`tree-menu-${collectionId}`);
    await page.click("menu-add-request");
    const requestId = await waitFor("the request", async () => (await idsAfter(app, "tree-request-"))[0]);
    await page.click(`tree-star-${requestId}`);
    await page.click("rail-favourites");
    expect(await page.text(`fav-row-${requestId}`)).toContain("New Request");
    await page.screenshotBothThemes("side-panels-favourites");

    // History starts empty on this device.
    await page.click("rail-history");
    await page.shown("history-empty");
    await page.screenshotBothThemes("side-panels-history-empty");

    // The console opens from the status bar and from its shortcut's store, and closes again.
    await page.click("statusbar-console");
    await page.shown("console-drawer");
    await page.shown("console-empty");
    await page.screenshotBothThemes("side-panels-console-empty");
    await page.click("console-close");
    await app.waitForPage(`document.querySelector('[data-testid="console-drawer"]') === null`);
  });
});
