// Keys on a focused history row in the real window: Enter opens the entry again; Ctrl+Enter is the
// window's Send and leaves the row alone.
import { describe, expect, it } from "vitest";
import { until } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { useShopWorkbench } from "../harness/seeded-workbench.ts";
import { xInput } from "../harness/x-input.ts";

const { app, ids } = useShopWorkbench(useDevServer());
const inPage = <T>(body: string, args: unknown[] = []) => app().session.execute<T>(body, args);
const historyRows = () => inPage<string[]>(`return [...document.querySelectorAll('[data-testid^="history-row-"]')].map((row) => row.dataset.testid);`);
const openTabCount = () => inPage<number>(`return document.querySelectorAll('[aria-label="Open tabs"] [role="tab"]').length;`);

describe("a focused history row", () => {
  it("sends the active tab on Ctrl+Enter without opening the entry, and opens it on Enter", async () => {
    const page = pageActions(app());
    const x = xInput(app());
    // One entry: the active tab, List orders, sent once (its port answers nothing: an error is an entry too).
    await page.click("request-send");
    await page.click("rail-history");
    await until("the entry listed", async () => (await historyRows()).length === 1);
    const [row] = await historyRows();
    await inPage(`document.querySelector('[data-testid="' + arguments[0] + '"]').focus();`, [row]);
    const tabs = await openTabCount();

    await x.keys("ctrl+Return");
    await until("the second send listed", async () => (await historyRows()).length === 2);
    expect(await openTabCount()).toBe(tabs);
    expect(await inPage<string | null>(`return document.querySelector('[role="tab"][aria-selected="true"]')?.dataset.testid ?? null;`)).toBe(`tab-${ids.orders}`);

    await inPage(`document.querySelector('[data-testid="' + arguments[0] + '"]').focus();`, [row]);
    await x.keys("Return");
    await until("the entry open in a new tab", async () => (await openTabCount()) === tabs + 1);
    await page.screenshotBothThemes("history-keys");
  });
});
