// The smallest window the app allows, the response beside the request and under it: every tab of
// the request's sections and of the response shows its whole label, and nothing scrolls sideways.
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openSeededWorkbench, seedItems, type SeededAccount, type SeededWorkbench } from "../harness/seeded-workbench.ts";
import { resizeWindow } from "../harness/x-input.ts";

const server = useDevServer();
const api = new LoopbackServer(() => ({ status: 200, headers: { "content-type": "application/json", "set-cookie": "sid=1" }, body: '{"id":7,"total":3}' }));
let workbench: SeededWorkbench | null = null;
const ids = { collection: "", request: "" };

// Four tests, one failing: the response's last tab reads "Test Results (3/4)".
const TESTS = ["200", "json", "id", "total"].map((name, n) => `vn.test("${name}", () => vn.expect(${n === 3 ? "1" : "0"}).to.equal(0));`).join("\n");

const seedShop = (account: SeededAccount) =>
  seedItems(account, (seed) => {
    ids.collection = seed.createItem("collection", null, { name: "Shop" })!.id;
    ids.request = seed.createRequest(ids.collection, {
      name: "Order totals",
      url: `${api.origin}/orders/7?expand=lines`,
      scripts: { preRequest: "", postResponse: TESTS },
    }).id;
  });

beforeAll(async () => {
  await readyCrypto();
  await api.start();
  workbench = await openSeededWorkbench(server, { seed: seedShop });
  const page = pageActions(app());
  await page.click(`tree-toggle-${ids.collection}`);
  await page.click(`tree-request-${ids.request}`);
  await resizeWindow(app(), 1024, 640);
  await page.click("request-send");
  await waitFor("the test results", async () => ((await inPage<string | null>(`return document.querySelector('[data-testid="response-tab-tests"]')?.textContent ?? null;`)) === "Test Results (3/4)" ? true : undefined));
});

afterAll(async () => {
  await workbench?.close();
  await api.close();
});

const app = (): RunningApp => workbench!.app;
const inPage = <T>(body: string, args: unknown[] = []) => app().session.execute<T>(body, args);

/** The tabs whose label is cut, or that reach past their strip or the pane that holds them. */
const cutTabs = () =>
  inPage<string[]>(
    `return [...document.querySelectorAll('[data-testid^="request-tab-"], [data-testid^="response-tab-"]')].filter((tab) => {
       const box = tab.getBoundingClientRect();
       const strip = tab.closest(".vn-tabs").getBoundingClientRect();
       const pane = tab.closest('[data-testid^="workbench-main"]').getBoundingClientRect();
       return tab.scrollWidth > tab.clientWidth + 0.5 || box.right > Math.min(strip.right, pane.right) + 0.5 || box.left < Math.max(strip.left, pane.left) - 0.5;
     }).map((tab) => tab.dataset.testid + " " + JSON.stringify(tab.textContent));`,
  );
/** The panes of the split that scroll sideways. */
const sidewaysPanes = () =>
  inPage<string[]>(
    `return [...document.querySelectorAll('[data-testid^="workbench-main"][data-testid$="-a"], [data-testid^="workbench-main"][data-testid$="-b"]')]
       .filter((pane) => [pane, ...pane.querySelectorAll("*")].some((element) => element.scrollWidth > element.clientWidth + 1 && getComputedStyle(element).overflowX !== "hidden" && getComputedStyle(element).overflowX !== "visible" && !element.closest(".cm-editor")))
       .map((pane) => pane.dataset.testid);`,
  );

/** How much of the scripts panel's width the editor has, and the script type labels that wrap. */
const scriptsLayout = () =>
  inPage<{ editorShare: number; wrappedLabels: string[] }>(
    `const pane = document.querySelector('[data-testid="scripts-pane"]').getBoundingClientRect();
     const editor = document.querySelector(".vn-scripts__editor").getBoundingClientRect();
     const lines = (element) => {
       const range = document.createRange();
       range.selectNodeContents(element.firstChild);
       return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
     };
     return {
       editorShare: Math.round((editor.width / pane.width) * 100) / 100,
       wrappedLabels: [...document.querySelectorAll(".vn-scripts__phase")].filter((tab) => lines(tab) > 1).map((tab) => tab.textContent),
     };`,
  );

describe("a 1024×640 window", () => {
  it.each([
    ["beside the request", "right"],
    ["under the request", "below"],
  ])("shows every tab's whole label with the response %s, and no pane scrolls sideways", async (_where, layout) => {
    const page = pageActions(app());
    const besideShown = () => inPage<boolean>(`return document.querySelector('[data-testid="workbench-main-right-a"]') !== null;`);
    if ((await besideShown()) !== (layout === "right")) await page.click("layout-toggle");
    await waitFor(`the ${layout} layout`, async () => ((await besideShown()) === (layout === "right") ? true : undefined));
    // The section with the longest label, and the one with the script mark.
    await page.click("request-tab-scripts");
    await page.click("response-tab-tests");
    await page.screenshotBothThemes(`narrow-window-${layout}`);
    expect(await cutTabs()).toEqual([]);
    expect(await sidewaysPanes()).toEqual([]);
    // Beside the response the panel is narrow: the snippets go under the editor rather than squeeze it.
    const scripts = await scriptsLayout();
    expect(scripts.wrappedLabels).toEqual([]);
    expect(scripts.editorShare).toBeGreaterThan(0.6);
  });
});
