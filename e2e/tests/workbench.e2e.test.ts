import { afterAll, describe, expect, it } from "vitest";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions, restartPage } from "../harness/page-actions.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";

const server = useDevServer();
let workbench: SeededWorkbench | null = null;

afterAll(async () => {
  await workbench?.close();
});

/** Runs in the page and answers the value of `body`. */
const inPage = <T>(running: RunningApp, body: string, args: unknown[] = []) => running.session.execute<T>(body, args);
/** Ids of the rows of one type, top to bottom. */
const rowsOf = (running: RunningApp, type: string) =>
  inPage<string[]>(running, `return [...document.querySelectorAll('[data-testid^="tree-' + arguments[0] + '-"]')].map((row) => row.dataset.testid.slice(arguments[0].length + 6));`, [type]);
const rowBox = (running: RunningApp, testId: string) =>
  inPage<{ x: number; y: number; height: number }>(
    running,
    `const box = document.querySelector('[data-testid="' + arguments[0] + '"]').getBoundingClientRect(); return { x: box.left + 60, y: box.top, height: box.height };`,
    [testId],
  );

/**
 * How the new collection's name field sits beside the collection icon: the icon at its size, drawn
 * where it is (nothing covers its middle) and the field, focus ring included, clear of it.
 */
const namingRowLayout = (running: RunningApp) =>
  inPage<Record<string, number | boolean>>(
    running,
    `const field = document.querySelector('[data-testid="collections-new-name"]');
     const icon = field.closest(".vn-tree__row").querySelector(".vn-tree__icon");
     const at = icon.getBoundingClientRect();
     const ring = parseFloat(getComputedStyle(field).outlineWidth) + parseFloat(getComputedStyle(field).outlineOffset);
     const shownThere = document.elementFromPoint(at.left + at.width / 2, at.top + at.height / 2);
     return {
       iconWidth: Math.round(at.width),
       iconHeight: Math.round(at.height),
       iconShown: icon === shownThere || icon.contains(shownThere),
       fieldClear: field.getBoundingClientRect().left - Math.max(ring, 0) >= at.right,
     };`,
  );

describe("the workbench in the real app", () => {
  it("builds a tree from the sidebar, drags a request into a folder, keeps it across a reload and deletes it", async () => {
    workbench = await openSeededWorkbench(server);
    const { app } = workbench;
    const { workspaceId } = workbench.account;
    const page = pageActions(app);
    expect(await page.text("header-workspace-switcher")).toContain("Storefront");
    await page.shown("collections-empty");

    // A collection, named in place beside its whole icon.
    await page.click("collections-empty-create");
    await page.shown("collections-new-name");
    expect(await namingRowLayout(app)).toEqual({ iconWidth: 14, iconHeight: 14, iconShown: true, fieldClear: true });
    await page.screenshotBothThemes("workbench-new-collection-name");
    await page.type("collections-new-name", "Shop API");
    await page.press("collections-new-name", "Enter");
    const collectionId = await waitFor("the new collection", async () => (await rowsOf(app, "collection"))[0]);
    expect(await page.text(`tree-collection-${collectionId}`)).toContain("Shop API");

    // A folder from the collection's menu, named as it appears. Clicking the row selects it, which shows its menu button.
    await page.click(`tree-collection-${collectionId}`);
    await page.click(`tree-menu-${collectionId}`);
    await page.click("menu-add-folder");
    const folderId = await waitFor("the new folder", async () => (await rowsOf(app, "folder"))[0]);
    await page.type(`tree-rename-${folderId}`, "Orders");
    await page.press(`tree-rename-${folderId}`, "Enter");
    expect(await page.text(`tree-folder-${folderId}`)).toContain("Orders");

    // A request in the collection, opened in a tab, then renamed inline.
    await page.click(`tree-collection-${collectionId}`);
    await page.click(`tree-menu-${collectionId}`);
    await page.click("menu-add-request");
    const requestId = await waitFor("the new request", async () => (await rowsOf(app, "request"))[0]);
    await waitFor("the request's tab", async () => ((await page.text("request-name")).includes("New Request") ? true : undefined));
    await page.press(`tree-request-${requestId}`, "F2");
    await page.type(`tree-rename-${requestId}`, "List orders");
    await page.press(`tree-rename-${requestId}`, "Enter");
    await waitFor("the renamed request", async () => (await page.text(`tree-request-${requestId}`)).includes("List orders") || undefined);
    await page.screenshotBothThemes("workbench-tree");
    // A second collection is named above the rows there are.
    await page.click("collections-new");
    await page.shown("collections-new-name");
    expect(await namingRowLayout(app)).toEqual({ iconWidth: 14, iconHeight: 14, iconShown: true, fieldClear: true });
    await page.screenshotBothThemes("workbench-second-collection-name");
    await page.press("collections-new-name", "Escape");
    await app.waitForPage(`document.querySelector('[data-testid="collections-new-name"]') === null`);

    // Drag the request onto the middle of the folder: it goes inside.
    const from = await rowBox(app, `tree-request-${requestId}`);
    const onto = await rowBox(app, `tree-folder-${folderId}`);
    const middle = onto.y + onto.height / 2;
    await app.session.dragThrough([
      { x: from.x, y: from.y + from.height / 2 },
      { x: from.x, y: from.y + from.height / 2 - 8 },
      { x: onto.x, y: middle + 2 },
      { x: onto.x, y: middle },
    ]);
    const parentOf = (id: string) => inPage<string | null>(app, `return document.querySelector('[data-testid="tree-request-' + arguments[0] + '"]')?.style.paddingLeft ?? null;`, [id]);
    // One level deeper than the folder: indented 8 + 16 × 2.
    await waitFor("the request inside the folder", async () => ((await parentOf(requestId)) === "40px" ? true : undefined));
    await waitFor("everything synced", async () => ((await inPage<string>(app, `return document.querySelector('[data-testid="statusbar-sync"]').dataset.status;`)) === "idle" ? true : undefined));

    // A reload reads the same tree back: expansion from the device, items from the local copy and the server.
    await restartPage(app);
    await page.route(`#/w/${workspaceId}`);
    await page.shown(`tree-request-${requestId}`, 20_000);
    expect(await parentOf(requestId)).toBe("40px");
    expect(await page.text(`tree-folder-${folderId}`)).toContain("Orders");
    expect(await page.text(`tree-request-${requestId}`)).toContain("List orders");
    await page.screenshotBothThemes("workbench-reloaded");

    // Deleting the collection takes everything in it.
    await page.click(`tree-collection-${collectionId}`);
    await page.click(`tree-menu-${collectionId}`);
    await page.click("menu-delete");
    expect(await page.text("confirm-dialog")).toContain("“Shop API” and everything in it will be deleted");
    await page.click("confirm-dialog-confirm");
    await page.shown("collections-empty");
    expect(await rowsOf(app, "request")).toEqual([]);
  });
});
