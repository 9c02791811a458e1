// Keys typed fast, then a click at once on another section or another tab: the window hands the page
// the click before the last keys, which then arrive once the field they were typed into is gone.
import { describe, expect, it } from "vitest";
import { until } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { activeTab } from "../harness/request-tab.ts";
import { useShopWorkbench } from "../harness/seeded-workbench.ts";
import { xInput } from "../harness/x-input.ts";

const { app, ids } = useShopWorkbench(useDevServer());
const inPage = <T>(body: string, args: unknown[] = []) => app().session.execute<T>(body, args);
const valueOf = (testId: string) => inPage<string | null>(`return document.querySelector('[data-testid="' + arguments[0] + '"]')?.value ?? null;`, [testId]);
const focusedTestId = () => inPage<string | null>(`return document.activeElement?.dataset?.testid ?? null;`);

describe("keys typed just before a click", () => {
  it("stay in the Params row they were typed into when the click opens Headers", async () => {
    const page = pageActions(app());
    const x = xInput(app());
    const typed = "page-size-limit";
    await page.click("request-tab-params");
    await x.click("params-key-0");
    await until("the key cell focused", async () => (await focusedTestId()) === "params-key-0");
    await x.type(typed, 10);
    await x.click("request-tab-headers");
    await page.shown("headers-table");
    await page.click("request-tab-params");
    // What is missing by now went elsewhere: the assertion then shows what arrived.
    await until("the typed key", async () => ((await valueOf("params-key-0")) ?? "").length >= typed.length).catch(() => undefined);
    expect(await valueOf("params-key-0")).toBe(typed);
    expect(await valueOf("request-url")).toBe(`http://127.0.0.1:9/orders?${typed}`);
    await page.screenshotBothThemes("typing-across-clicks-section");
  });

  it("stay in the URL of the tab they were typed into when the click opens another tab", async () => {
    const page = pageActions(app());
    const x = xInput(app());
    const typed = "/recent-first-ABCDEFGH";
    await page.type("request-url", "http://127.0.0.1:9/orders");
    await x.click("request-url");
    await until("the URL focused", async () => (await focusedTestId()) === "request-url");
    await x.keys("End");
    await x.type(typed, 10);
    await x.click(`tab-${ids.refunds}`);
    await until("the other tab", async () => (await activeTab(app())) === `tab-${ids.refunds}`);
    expect(await valueOf("request-url")).toBe("http://127.0.0.1:9/refunds");
    await page.click(`tab-${ids.orders}`);
    await until("back on the first tab", async () => (await activeTab(app())) === `tab-${ids.orders}`);
    expect(await valueOf("request-url")).toBe(`http://127.0.0.1:9/orders${typed}`);
    await page.screenshotBothThemes("typing-across-clicks-tab");
  });
});
