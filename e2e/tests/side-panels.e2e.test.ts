import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";

const server = useDevServer();
const api = new LoopbackServer((request) =>
  request.url.startsWith("/orders")
    ? { status: 200, headers: { "content-type": "application/json" }, body: JSON.stringify({ orders: [1, 2] }) }
    : { status: 404, headers: { "content-type": "text/plain" }, body: "no such page" },
);
let workbench: SeededWorkbench | null = null;

beforeAll(async () => {
  await api.start();
});

// One app at a time: a second one would hand over to the first as its single instance.
afterEach(async () => {
  await workbench?.close();
  workbench = null;
});

afterAll(async () => {
  await api.close();
});

async function open() {
  workbench = await openSeededWorkbench(server);
  return { app: workbench.app, page: pageActions(workbench.app) };
}

const inPage = <T>(running: RunningApp, body: string, args: unknown[] = []) => running.session.execute<T>(body, args);
/** The ids in the test ids that begin with `prefix`, top to bottom. */
const idsAfter = (running: RunningApp, prefix: string) =>
  inPage<string[]>(running, `return [...document.querySelectorAll('[data-testid^="' + arguments[0] + '"]')].map((node) => node.dataset.testid.slice(arguments[0].length));`, [prefix]);

/** A collection made from the empty tree and a request added to it, which opens in a tab; answers its id. */
async function newRequest(app: RunningApp): Promise<string> {
  const page = pageActions(app);
  await page.click("collections-empty-create");
  await page.type("collections-new-name", "Shop API");
  await page.press("collections-new-name", "Enter");
  const collectionId = await waitFor("the collection", async () => (await idsAfter(app, "tree-collection-"))[0]);
  await page.click(`tree-collection-${collectionId}`);
  await page.click(`tree-menu-${collectionId}`);
  await page.click("menu-add-request");
  return waitFor("the request", async () => (await idsAfter(app, "tree-request-"))[0]);
}

describe("the console drawer and the side panels in the real app", () => {
  it("creates and activates an environment, keeps a starred request in favourites and opens the console", async () => {
    const { app, page } = await open();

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
    const requestId = await newRequest(app);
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

  it("shows a sent request in the console and in the history, which reopens it with its response", async () => {
    const { app, page } = await open();
    const url = `${api.origin}/orders?page=2`;
    await newRequest(app);
    await page.type("request-url", url);
    await page.click("request-send");
    expect(await page.text("response-status")).toContain("200");

    // The console lists the exchange; a click shows its headers and bodies.
    await page.click("statusbar-console");
    const consoleId = await waitFor("the console entry", async () => (await idsAfter(app, "console-request-"))[0]);
    const line = await page.text(`console-request-${consoleId}`);
    expect(line).toContain("GET");
    expect(line).toContain(url);
    expect(line).toContain("200");
    await app.session.click(await app.session.findElement(`[data-testid="console-request-${consoleId}"] button`));
    await waitFor("the expanded entry", async () => ((await page.text(`console-request-${consoleId}`)).includes("Response Body") ? true : undefined));
    expect(await page.text(`console-request-${consoleId}`)).toContain('{"orders":[1,2]}');
    await page.screenshotBothThemes("side-panels-console");

    // A second send, answered 404, goes above the first in the history.
    await page.type("request-url", `${api.origin}/missing`);
    await page.click("request-send");
    await waitFor("the 404", async () => ((await page.text("response-status")).includes("404") ? true : undefined));

    // History has both under Today, and reopens the first in a new tab that shows the stored response.
    await page.click("rail-history");
    const [missingId, historyId] = await waitFor("both history entries", async () => {
      const ids = await idsAfter(app, "history-row-");
      return ids.length === 2 ? ids : undefined;
    });
    expect(await page.text(`history-row-${missingId}`)).toContain("/missing");
    // The narrow panel keeps the path whole and the host gives way; the title holds the whole URL.
    expect(await page.text(`history-row-${historyId}`)).toContain("/orders?page=2");
    expect(await page.text(`history-row-${historyId}`)).not.toContain("http://");
    expect(await inPage<string>(app, `return document.querySelector('[data-testid="history-row-' + arguments[0] + '"]').title;`, [historyId])).toBe(url);
    expect(await inPage<string>(app, `return document.querySelector('[data-testid^="history-group-"]').textContent;`)).toContain("Today");
    await page.screenshotBothThemes("side-panels-history");
    await page.click(`history-row-${historyId}`);
    await waitFor("the reopened draft", async () =>
      (await inPage<number>(app, `return document.querySelectorAll('[data-testid^="tab-draft:"]').length;`)) === 1 ? true : undefined,
    );
    expect(await inPage<string>(app, `return document.querySelector('[data-testid="request-url"]').value ?? document.querySelector('[data-testid="request-url"]').textContent;`)).toBe(url);
    expect(await page.text("response-status")).toContain("200");
    expect(api.seen).toHaveLength(2);
  });
});
