// The workbench under a real pointer and keyboard, on a seeded collection: a secret's card after
// "Show value", where a dragged row will land, the settings dialog from pane to pane, a region
// that fails to draw, and the tab strip after the app starts again.
import { newEntityId } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openSeededWorkbench, type SeededAccount, type SeededWorkbench } from "../harness/seeded-workbench.ts";
import { screenPoint, screenPointOf, xInput, type Point } from "../harness/x-input.ts";

const server = useDevServer();
const api = new LoopbackServer(() => ({ status: 200, headers: { "content-type": "application/json" }, body: '{"ok":true}' }));
let workbench: SeededWorkbench | null = null;
const ids = { collection: "", folder: "", list: "", get: "", refund: "", reports: "", reportRequests: [] as string[] };
const SECRET = "s3cret-token-value";

const variable = (key: string, value: string, secret = false) => ({ id: newEntityId(), key, value, description: "", enabled: true, secret });

/**
 * Shop: a folder Orders and the requests List orders (whose URL holds a secret), Get order and
 * Refund; and Reports, with sixteen requests.
 */
async function seedShop(account: SeededAccount): Promise<void> {
  const seed = new WorkspaceSyncEngine({ workspaceId: account.workspaceId, userId: account.userId, api: account.api, keyRing: account.keyRing, persistence: createMemoryPersistence() });
  await seed.load();
  const collection = seed.createItem("collection", null, { name: "Shop", variables: [variable("base", api.origin), variable("token", SECRET, true)] })!;
  ids.collection = collection.id;
  ids.folder = seed.createItem("folder", collection.id, { name: "Orders" })!.id;
  ids.list = seed.createRequest(collection.id, { name: "List orders", url: "{{base}}/orders?key={{token}}" }).id;
  ids.get = seed.createRequest(collection.id, { name: "Get order", url: "{{base}}/orders/7" }).id;
  ids.refund = seed.createRequest(collection.id, { name: "Refund", method: "POST", url: "{{base}}/refunds" }).id;
  // Enough requests that their tabs overflow the strip.
  ids.reports = seed.createItem("collection", null, { name: "Reports" })!.id;
  for (let n = 1; n <= 16; n++) ids.reportRequests.push(seed.createRequest(ids.reports, { name: `Monthly report ${n}`, url: `{{base}}/reports/${n}` }).id);
  await seed.flush();
  seed.dispose();
}

beforeAll(async () => {
  await readyCrypto();
  await api.start();
  workbench = await openSeededWorkbench(server, { seed: seedShop });
  await pageActions(app()).click(`tree-toggle-${ids.collection}`);
  await pageActions(app()).shown(`tree-request-${ids.refund}`);
});

afterAll(async () => {
  await workbench?.close();
  await api.close();
});

const app = (): RunningApp => workbench!.app;
const inPage = <T>(body: string, args: unknown[] = []) => app().session.execute<T>(body, args);
const until = (what: string, probe: () => Promise<boolean>) => waitFor(what, async () => ((await probe()) ? true : undefined));
const activeTab = () => inPage<string | null>(`return document.querySelector('[role="tab"][aria-selected="true"]')?.dataset.testid ?? null;`);

describe("the workbench under a real pointer", () => {
  it("closes a secret's card after Show value once the pointer leaves, the method menu opens or the tab changes, and masks it again", async () => {
    const page = pageActions(app());
    const x = xInput(app());
    for (const id of [ids.list, ids.get, ids.list]) {
      await page.click(`tree-request-${id}`);
      await until("the request open", async () => (await activeTab()) === `tab-${id}`);
    }

    const cardValue = () => inPage<string | null>(`return document.querySelector('[data-testid="var-hover-value"]')?.textContent ?? null;`);
    const cardShown = () => inPage<boolean>(`return document.querySelector('[data-testid="var-hover"]') !== null;`);
    /** Rests the pointer on the token's reference in the URL, opens its card and shows the value. */
    const revealToken = async () => {
      const token = await inPage<Point>(
        `const box = document.querySelector('[data-testid="request-url"]').parentElement.querySelector('[data-var-name="token"]').getBoundingClientRect();
         return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
      );
      const over = await screenPoint(app(), token);
      await x.moveThrough([{ x: over.x - 30, y: over.y }, { x: over.x - 4, y: over.y }, over]);
      await page.shown("var-hover-reveal");
      expect(await cardValue()).toBe("••••••");
      // Onto the card's button as a hand goes: down from the reference, then a click.
      const reveal = await screenPointOf(app(), "var-hover-reveal");
      await x.moveThrough([{ x: over.x, y: reveal.y - 12 }, reveal]);
      await x.button(true);
      await x.button(false);
      await until("the value in clear", async () => (await cardValue()) === SECRET);
    };
    const closedAndMasked = async (what: string) => {
      await until(`the card closed after ${what}`, async () => !(await cardShown()));
      expect(await inPage<string>("return document.body.innerText;")).not.toContain(SECRET);
    };

    await revealToken();
    await page.screenshotBothThemes("workbench-window-secret-shown");
    // Away over the panel below, without a click.
    const body = await screenPointOf(app(), "request-tab-body");
    await x.moveThrough([{ x: body.x, y: body.y - 20 }, body, { x: body.x + 10, y: body.y + 40 }]);
    await closedAndMasked("the pointer left");
    await page.screenshotBothThemes("workbench-window-secret-closed");

    await revealToken();
    await x.click("request-method");
    await page.shown("method-option-POST");
    await closedAndMasked("the method menu opened");
    await x.keys("Escape");
    await until("the method menu closed", async () => !(await inPage<boolean>(`return document.querySelector('[data-testid="method-option-POST"]') !== null;`)));

    await revealToken();
    await x.keys("ctrl+Tab");
    await until("the other tab", async () => (await activeTab()) === `tab-${ids.get}`);
    await closedAndMasked("the tab changed");
    await x.keys("ctrl+shift+Tab");
    await until("back on the first tab", async () => (await activeTab()) === `tab-${ids.list}`);
    expect(await cardShown()).toBe(false);
  });
  it("shows where a dragged row will land: a line above or below a row, a frame inside a folder", async () => {
    const page = pageActions(app());
    const x = xInput(app());
    const row = (id: string) => `tree-${id === ids.folder ? "folder" : "request"}-${id}`;
    const marks = () =>
      inPage<Record<string, string>>(
        `const marks = {};
         for (const row of document.querySelectorAll('[role="treeitem"]')) {
           const mark = [...row.classList].find((name) => name.startsWith("vn-tree__row--drop-"));
           if (mark) marks[row.dataset.testid] = mark.slice("vn-tree__row--drop-".length) + " " + getComputedStyle(row).boxShadow;
         }
         return marks;`,
      );
    const requestOrder = () => inPage<string[]>(`return [...document.querySelectorAll('[data-testid^="tree-request-"]')].map((row) => row.dataset.testid.slice(13));`);
    const start = await screenPointOf(app(), row(ids.refund));
    await x.moveThrough([start]);
    await x.button(true);
    try {
      // Past the drag's 5 px, then from row to row in one move each, resting there as a hand does
      // when it has found its place: what shows is where the pointer rests.
      await x.moveThrough([{ x: start.x, y: start.y - 3 }, { x: start.x, y: start.y - 10 }]);
      const above = await screenPointOf(app(), row(ids.list), { y: 0.2 });
      await x.moveThrough([above]);
      await until("the line above List orders", async () => (await marks())[row(ids.list)]?.startsWith("before") === true);
      expect((await marks())[row(ids.list)]).not.toContain("none");
      expect(Object.keys(await marks())).toEqual([row(ids.list)]);
      await page.screenshotBothThemes("workbench-window-drop-before");

      await x.moveThrough([await screenPointOf(app(), row(ids.folder), { y: 0.5 })]);
      await until("the frame inside Orders", async () => (await marks())[row(ids.folder)]?.startsWith("inside") === true);
      expect(Object.keys(await marks())).toEqual([row(ids.folder)]);
      await page.screenshotBothThemes("workbench-window-drop-inside");

      await x.moveThrough([await screenPointOf(app(), row(ids.get), { y: 0.8 })]);
      await until("the line below Get order", async () => (await marks())[row(ids.get)]?.startsWith("after") === true);
      expect(Object.keys(await marks())).toEqual([row(ids.get)]);

      await x.moveThrough([above]);
      await until("the line above List orders again", async () => (await marks())[row(ids.list)]?.startsWith("before") === true);
    } finally {
      await x.button(false);
    }
    await until("Refund above List orders", async () => (await requestOrder()).join() === [ids.refund, ids.list, ids.get].join());
    expect(await marks()).toEqual({});
  });
  it("keeps the settings dialog where it is, at one height, from pane to pane", async () => {
    const page = pageActions(app());
    const x = xInput(app());
    await x.keys("ctrl+comma");
    await page.shown("settings-dialog");
    const frame = () =>
      inPage<string>(`const box = document.querySelector('[data-testid="settings-dialog"]').getBoundingClientRect(); return [box.top, box.height, box.width].map(Math.round).join(" ");`);
    const visitPanes = async (frames: Record<string, string>) => {
      for (const pane of ["account", "appearance", "requests", "security", "encryption", "about"]) {
        await x.click(`settings-nav-${pane}`);
        await until(`the ${pane} pane`, async () => (await inPage<string | null>(`return document.querySelector('[data-testid="settings-nav-${pane}"]').getAttribute("aria-current");`)) === "page");
        // Panes that ask the server or the host for what they show are looked at once they have it.
        await until(`the ${pane} pane loaded`, () =>
          inPage<boolean>(`const dialog = document.querySelector('[data-testid="settings-dialog"]');
            return !dialog.querySelector('[aria-busy="true"], [role="status"][aria-label="Loading"], .vn-skeleton') && dialog.querySelector('[data-testid="settings-about-version"]')?.textContent !== "…";`),
        );
        frames[pane] = await frame();
        await page.screenshotBothThemes(`workbench-window-settings-${pane}`);
      }
    };
    const frames: Record<string, string> = {};
    try {
      await visitPanes(frames);
    } finally {
      await x.keys("Escape");
    }
    expect(new Set(Object.values(frames)).size, JSON.stringify(frames)).toBe(1);
    await until("the dialog closed", async () => !(await inPage<boolean>(`return document.querySelector('[data-testid="settings-dialog"]') !== null;`)));
  });
  it("shows a region that fails to draw in its place, the rest of the window working, and draws it again on Reload", async () => {
    const page = pageActions(app());
    await page.click(`tab-${ids.get}`);
    await until("Get order", async () => (await activeTab()) === `tab-${ids.get}`);
    await page.shown("response-empty");
    // A script foreign to the app (a translating or reading extension) moves a node the app draws:
    // the next change of that region cannot be drawn.
    await inPage(`document.querySelector('[data-testid="response-empty"]').remove();`);
    await page.click("request-send");
    await page.shown("region-failed");
    expect(await page.text("region-failed")).toContain("The response couldn't be shown");
    // The request side, the strip and the sidebar are untouched.
    for (const testId of ["request-url", `tab-${ids.list}`, `tree-request-${ids.refund}`]) await page.shown(testId);
    await page.screenshotBothThemes("workbench-window-region-failed");
    await page.click("region-reload");
    await until("the response drawn again", async () => (await page.text("response-status")).startsWith("200"));
    expect(await inPage<boolean>(`return document.querySelector('[data-testid="region-failed"]') !== null;`)).toBe(false);
  });

  // Last: it starts the app again.
  it("shows the active tab in the strip after the app starts again", async () => {
    const page = pageActions(app());
    await page.click(`tree-toggle-${ids.reports}`);
    for (const id of ids.reportRequests) {
      await page.click(`tree-request-${id}`);
      await until("the report open", async () => (await activeTab()) === `tab-${id}`);
    }
    const last = `tab-${ids.reportRequests.at(-1)}`;
    const inView = () =>
      inPage<boolean>(`const tab = document.querySelector('[role="tab"][aria-selected="true"]').getBoundingClientRect();
        const strip = document.querySelector('[aria-label="Open tabs"]').getBoundingClientRect();
        return tab.width > 0 && tab.left >= strip.left - 1 && tab.right <= strip.right + 1;`);
    const scrolled = () => inPage<number>(`return document.querySelector('[aria-label="Open tabs"]').scrollLeft;`);
    await until("the last report's tab in view", inView);

    await workbench!.restart();
    await pageActions(app()).shown(last, 30_000);
    expect(await activeTab()).toBe(last);
    await until("the active tab in view after the start", inView);
    expect(await scrolled()).toBeGreaterThan(0);
    await pageActions(app()).screenshotBothThemes("workbench-window-tabs-after-restart");
  });
});

