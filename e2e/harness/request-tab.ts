// A saved request made the way a user makes one: a collection from the sidebar's empty state, a
// request from the collection's menu, opened in its tab.
import { until, waitFor, type RunningApp } from "./app.ts";
import { pageActions } from "./page-actions.ts";

/** The test id of the strip's active tab, or null when no tab is open. */
export const activeTab = (app: RunningApp) =>
  app.session.execute<string | null>(`return document.querySelector('[role="tab"][aria-selected="true"]')?.dataset.testid ?? null;`);

/** Opens the collection's requests in the sidebar and each in its tab, in turn; the last stays active. */
export async function openInTabs(app: RunningApp, collectionId: string, requestIds: readonly string[]): Promise<void> {
  const page = pageActions(app);
  await page.click(`tree-toggle-${collectionId}`);
  for (const id of requestIds) {
    await page.click(`tree-request-${id}`);
    await until("the request open", async () => (await activeTab(app)) === `tab-${id}`);
  }
}

/** Ids of the sidebar's rows of one item type, top to bottom. */
export const treeRows = (app: RunningApp, type: string) =>
  app.session.execute<string[]>(
    `return [...document.querySelectorAll('[data-testid^="tree-' + arguments[0] + '-"]')].map((row) => row.dataset.testid.slice(arguments[0].length + 6));`,
    [type],
  );

/** Starts on an empty workspace; resolves once the new request's tab shows its (empty) response pane. */
export async function openNewRequest(app: RunningApp, collectionName = "Shop API"): Promise<{ collectionId: string; requestId: string }> {
  const page = pageActions(app);
  await page.click("collections-empty-create");
  await page.type("collections-new-name", collectionName);
  await app.session.execute(
    `document.querySelector('[data-testid="collections-new-name"]').dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`,
  );
  const collectionId = await waitFor("the new collection", async () => (await treeRows(app, "collection"))[0]);
  await page.click(`tree-collection-${collectionId}`);
  await page.click(`tree-menu-${collectionId}`);
  await page.click("menu-add-request");
  const requestId = await waitFor("the new request", async () => (await treeRows(app, "request"))[0]);
  await page.shown("response-empty");
  return { collectionId, requestId };
}

/** Types the URL into the active request tab and presses Send. */
export async function sendTo(app: RunningApp, url: string): Promise<void> {
  const page = pageActions(app);
  await page.type("request-url", url);
  await page.click("request-send");
}
