// The strip of open tabs under a real pointer once it holds more tabs than fit, at the smallest
// window the app allows, its usual size and a full-HD one.
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { until, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { activeTab, openInTabs } from "../harness/request-tab.ts";
import { openSeededWorkbench, seedItems, type SeededAccount, type SeededWorkbench } from "../harness/seeded-workbench.ts";
import { resizeWindow, screenPointOf, xInput } from "../harness/x-input.ts";

const server = useDevServer();
let workbench: SeededWorkbench | null = null;
const ids = { collection: "", requests: [] as string[] };
// More than a full-HD strip holds.
const TAB_COUNT = 12;

const seedCatalogue = (account: SeededAccount) =>
  seedItems(account, (seed) => {
    ids.collection = seed.createItem("collection", null, { name: "Catalogue" })!.id;
    for (let n = 1; n <= TAB_COUNT; n++) ids.requests.push(seed.createRequest(ids.collection, { name: `Product catalogue page ${n}`, url: `http://127.0.0.1:9/products/${n}` }).id);
  });

beforeAll(async () => {
  await readyCrypto();
  workbench = await openSeededWorkbench(server, { seed: seedCatalogue });
  await openInTabs(app(), ids.collection, ids.requests);
});

afterAll(async () => {
  await workbench?.close();
});

const app = (): RunningApp => workbench!.app;
const inPage = <T>(body: string, args: unknown[] = []) => app().session.execute<T>(body, args);
const STRIP = `document.querySelector('[aria-label="Open tabs"]')`;
const stripScroll = () => inPage<number>(`return ${STRIP}.scrollLeft;`);

/** Brings the tab whole into the strip's view, as a hand scrolls to it before it clicks. */
const showTab = (testId: string) => inPage(`document.querySelector('[data-testid="' + arguments[0] + '"]').scrollIntoView({ block: "nearest", inline: "nearest" });`, [testId]);

describe("the tab strip under a real pointer", () => {
  it.each([
    [1024, 640],
    [1280, 800],
    [1920, 1080],
  ])("at %i×%i activates every tab clicked in its middle and scrolls by the wheel", async (width, height) => {
    const x = xInput(app());
    await resizeWindow(app(), width, height);
    expect(await inPage<boolean>(`return ${STRIP}.scrollWidth > ${STRIP}.clientWidth;`)).toBe(true);
    // The last tab opened is the active one: every click changes it.
    for (const id of ids.requests) {
      await showTab(`tab-${id}`);
      await x.click(`tab-${id}`);
      await until(`the tab of ${id} active`, async () => (await activeTab(app())) === `tab-${id}`);
    }
    // The wheel over the strip, as a hand without a sideways wheel moves it.
    const before = await stripScroll();
    await x.wheel(await screenPointOf(app(), `tab-${ids.requests.at(-1)}`), "up");
    await until("the strip scrolled back by the wheel", async () => (await stripScroll()) < before);
    // The strip as the user sees it, the pointer resting on a tab.
    await showTab(`tab-${ids.requests[3]}`);
    await x.moveThrough([await screenPointOf(app(), `tab-${ids.requests[3]}`)]);
    await pageActions(app()).screenshotBothThemes(`tab-strip-${width}x${height}`);
  });
});
