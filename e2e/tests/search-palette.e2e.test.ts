import { afterAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { freshProfile, type Profile } from "../harness/profile.ts";
import { seedAccount, signInToWorkbench } from "../harness/seeded-workbench.ts";
import { KEYS } from "../harness/webdriver.ts";

const server = useDevServer();
let app: RunningApp | null = null;
let profile: Profile | null = null;

/** An account whose workspace holds a small tree, all made against the server. */
async function seedWorkspace() {
  const account = await seedAccount(server, "Search");
  const { userId, api, workspaceId, keyRing } = account;
  const seed = new WorkspaceSyncEngine({ workspaceId, userId, api, keyRing, persistence: createMemoryPersistence() });
  await seed.load();
  const shop = seed.createCollection("Shop API");
  const orders = seed.createFolder(shop.id, "Orders")!;
  const refunds = seed.createFolder(orders.id, "Refunds")!;
  const ids = {
    listOrders: seed.createRequest(orders.id, { name: "List orders", method: "GET", url: "https://shop.example.com/v1/orders" }).id,
    createOrder: seed.createRequest(orders.id, { name: "Create order", method: "POST", url: "https://shop.example.com/v1/orders" }).id,
    refundOrder: seed.createRequest(refunds.id, { name: "Refund order", method: "POST", url: "https://shop.example.com/v1/orders/:id/refund" }).id,
    // The one request that is sent: to the local server, which answers whatever the path.
    health: seed.createRequest(shop.id, { name: "Health", method: "GET", url: `${server.origin}/health` }).id,
    orders: orders.id,
    refunds: refunds.id,
  };
  await seed.flush();
  seed.dispose();
  return { account, ids };
}

afterAll(async () => {
  await app?.close();
  profile?.remove();
});

describe("the search palette in the real app", () => {
  it("opens with Ctrl+K, finds items as they are typed, moves with the arrows and opens the result in a tab", async () => {
    const { account, ids } = await seedWorkspace();
    profile = freshProfile();
    app = await launchApp({ env: profile.env });
    const page = pageActions(app);
    const running = app;
    const inPage = <T>(body: string, args: unknown[] = []) => running.session.execute<T>(body, args);
    const rowIds = () => inPage<string[]>(`return [...document.querySelectorAll('[role="option"]')].map((row) => row.dataset.testid.slice("search-result-".length));`);
    const activeId = () => inPage<string | null>(`return document.querySelector('[role="option"][aria-selected="true"]')?.dataset.testid.slice("search-result-".length) ?? null;`);

    await signInToWorkbench(app, account);
    await app.waitForPage(`document.querySelector('[data-testid^="tree-collection-"]') !== null`);
    expect(await page.text("header-search")).toBe("SearchCtrl K");

    // Real key presses: Ctrl+K from wherever the focus is.
    await app.session.pressKeys(["k"], [KEYS.control]);
    await page.shown("search-palette");
    expect(await inPage<boolean>(`return document.activeElement === document.querySelector('[data-testid="search-input"]');`)).toBe(true);
    expect(await inPage<string>(`return document.querySelector('[role="listbox"]').textContent;`)).toBe("Type to search. Filters: method:POST, in:Collection.");
    await page.screenshotBothThemes("search-palette-empty");

    await app.session.pressKeys([..."order"]);
    // The Refunds folder sits in Orders, so it is found by its place.
    await waitFor("the hits for order", async () => ((await rowIds()).length === 5 ? true : undefined));
    expect(await inPage<string[]>(`return [...document.querySelectorAll('[role="group"]')].map((group) => group.getAttribute("aria-label"));`)).toEqual([
      "Collections & folders",
      "Requests",
    ]);
    expect(new Set(await rowIds())).toEqual(new Set([ids.orders, ids.refunds, ids.listOrders, ids.createOrder, ids.refundOrder]));
    expect(await page.text(`search-result-${ids.refundOrder}`)).toContain("Shop API / Orders / Refunds");
    await page.screenshotBothThemes("search-palette-results");

    // A filter narrows the typed words; the arrows walk the rows and stop at the ends.
    await app.session.pressKeys([..." method:post"]);
    await waitFor("the POST hits", async () => ((await rowIds()).length === 2 ? true : undefined));
    const [first, second] = await rowIds();
    expect(await activeId()).toBe(first);
    await app.session.pressKeys([KEYS.arrowDown, KEYS.arrowDown]);
    expect(await activeId()).toBe(second);
    await app.session.pressKeys([KEYS.arrowUp]);
    expect(await activeId()).toBe(first);
    await app.session.pressKeys([KEYS.arrowDown]);
    await page.screenshotBothThemes("search-palette-filtered");

    await app.session.pressKeys([KEYS.enter]);
    await page.shown(`tab-${second}`);
    await app.waitForPage(`document.querySelector('[data-testid="search-palette"]') === null`);
    expect(await inPage<string | null>(`return document.querySelector('[data-testid="tab-${second}"]').getAttribute("aria-selected");`)).toBe("true");
    await page.screenshotBothThemes("search-palette-opened");

    // Reopened, it starts empty and offers the request just opened as recent.
    await app.session.pressKeys(["k"], [KEYS.control]);
    await page.shown("search-palette");
    expect(await inPage<string>(`return document.querySelector('[data-testid="search-input"]').value;`)).toBe("");
    expect(await rowIds()).toEqual([second]);

    // Ctrl+Enter opens and sends the chosen request, and only that one: the open tab is not sent too.
    await app.session.pressKeys([..."health"]);
    await waitFor("the Health hit", async () => ((await rowIds())[0] === ids.health ? true : undefined));
    await app.session.pressKeys([KEYS.enter], [KEYS.control]);
    await page.shown(`tab-${ids.health}`);
    await page.shown("response-status");
    await page.screenshotBothThemes("search-palette-sent");
    await page.click(`tab-${second}`);
    await page.shown("response-empty");
  });
});
