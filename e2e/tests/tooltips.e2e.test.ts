// The tooltips the window system draws for the names of tabs and tree rows, under a real pointer:
// gone once the pointer is pressed, so that they cover neither a menu nor what a click opened.
import { describe, expect, it } from "vitest";
import { until } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { useShopWorkbench } from "../harness/seeded-workbench.ts";
import { popupWindows, screenPointOf, xInput } from "../harness/x-input.ts";

const { app, ids } = useShopWorkbench(useDevServer());

// The window system shows a title's tooltip some 500 ms after the pointer rests, and again at once
// when a press put it away and the pointer moves on over the same title: a tooltip that came back
// would be there well within this.
const TOOLTIP_SHOWN_WITHIN_MS = 3_000;

describe("a name's tooltip", () => {
  it.each([
    ["a tab, clicked, where it would cover the crumbs", () => `tab-${ids.refunds}`, 1, "request-crumbs"],
    ["a tree row, right-clicked, where it would cover its menu", () => `tree-collection-${ids.collection}`, 3, "menu-add-folder"],
  ] as const)("over %s stays away while the pointer moves on", async (_case, testId, button, opened) => {
    const x = xInput(app());
    await x.moveThrough([{ x: 5, y: 5 }]);
    const before = (await popupWindows(app())).length;
    const over = await screenPointOf(app(), testId());
    await x.moveThrough([{ x: over.x - 6, y: over.y }, over]);
    await until("the tooltip shown", async () => (await popupWindows(app())).length > before);
    await x.clickHere(button);
    await pageActions(app()).shown(opened);
    await until("the tooltip gone", async () => (await popupWindows(app())).length === before);
    // The hand moves on a little, still over the name, as it does after a click.
    await x.moveThrough([{ x: over.x + 2, y: over.y + 1 }, { x: over.x + 4, y: over.y + 2 }]);
    const back = await until("a tooltip shown again", async () => (await popupWindows(app())).length > before, TOOLTIP_SHOWN_WITHIN_MS).catch(() => false);
    await pageActions(app()).screenshotBothThemes(`tooltips-${button === 1 ? "tab-clicked" : "row-menu"}`);
    expect(back).toBe(false);
    await x.keys("Escape");
  });
});
