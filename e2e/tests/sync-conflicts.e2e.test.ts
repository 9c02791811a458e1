// What the window shows when its changes cannot simply be saved: a batch the server refuses for good,
// and a request another device deleted while it was edited here.
import type { RequestPayload } from "@velorn/shared";
import { afterEach, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { serverHook } from "../../web/src/test/dev-server.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { freshProfile, type Profile } from "../harness/profile.ts";
import { seedAccount, signInToWorkbench, type SeededAccount } from "../harness/seeded-workbench.ts";
import { storedRequestPayload } from "../harness/stored-items.ts";

const server = useDevServer();
let opened: { app: RunningApp; profile: Profile } | undefined;

afterEach(async () => {
  await serverHook(server, "DELETE", "/__test/faults");
  await opened?.app.close();
  opened?.profile.remove();
  opened = undefined;
});

/** Another device of the account, writing through a sync engine of its own. */
async function deviceOf(account: SeededAccount): Promise<WorkspaceSyncEngine> {
  const engine = new WorkspaceSyncEngine({ workspaceId: account.workspaceId, userId: account.userId, api: account.api, keyRing: account.keyRing, persistence: createMemoryPersistence() });
  await engine.load();
  return engine;
}

/** The workbench on a workspace whose collection Shop holds the request List orders, opened in its tab. */
async function withOpenRequest() {
  const account = await seedAccount(server);
  const other = await deviceOf(account);
  const collection = other.createCollection("Shop");
  const request = other.createRequest(collection.id, { name: "List orders", url: "https://shop.test/orders" });
  await other.flush();
  const profile = freshProfile();
  const app = await launchApp({ env: profile.env });
  opened = { app, profile };
  await signInToWorkbench(app, account);
  const page = pageActions(app);
  await page.click(`tree-collection-${collection.id}`);
  await page.click(`tree-request-${request.id}`);
  await page.shown("request-url");
  return { app, account, page, other, collection, request };
}

const inPage = <T>(app: RunningApp, body: string, args: unknown[] = []) => app.session.execute<T>(body, args);
const present = (app: RunningApp, testId: string) => inPage<boolean>(app, `return document.querySelector('[data-testid="' + arguments[0] + '"]') !== null;`, [testId]);
const syncStatus = (app: RunningApp) => inPage<string>(app, `return document.querySelector('[data-testid="statusbar-sync"]')?.dataset.status ?? "";`);
const openTabIds = (app: RunningApp) =>
  inPage<string[]>(app, `return [...document.querySelectorAll('[role="tab"][data-testid^="tab-"]')].map((tab) => tab.dataset.testid.slice(4));`);

async function synced(app: RunningApp) {
  await waitFor("everything synced", async () => ((await syncStatus(app)) === "idle" ? true : undefined));
}

/** The account's requests as the server holds them, opened with the workspace's key. */
async function storedRequests(account: SeededAccount): Promise<Map<string, RequestPayload | null>> {
  const { items } = await account.api.items.changes(account.workspaceId, 0, 1000);
  const requests = new Map<string, RequestPayload | null>();
  for (const item of items.filter((each) => each.type === "request")) {
    requests.set(item.id, item.deleted || !item.payload ? null : storedRequestPayload(account.workspaceId, account.keyRing, item));
  }
  return requests;
}

describe("changes the server will not simply take, in the real window", () => {
  it("shows a batch refused for good with Retry and Discard changes, and Discard brings back the server's version", async () => {
    const { app, account, page, request } = await withOpenRequest();
    await synced(app);
    const batches = `/v1/workspaces/${account.workspaceId}/items/batch`;
    await serverHook(server, "POST", "/__test/faults", {
      fail: { count: 2, method: "POST", pathPrefix: batches, status: 422, code: "BATCH_REFUSED", message: "The server refused these changes." },
    });

    await page.type("request-url", "https://shop.test/refused");
    await page.click("request-save");
    await page.shown("sync-refused");
    expect(await page.text("sync-refused")).toBe("The server refused these changes. 1 change couldn't be saved.");
    await page.screenshotBothThemes("sync-refused-batch");

    // Sent again, it is refused again: the same choice stays.
    await page.click("sync-refused-retry");
    await waitFor("the second refusal", async () => ((await syncStatus(app)) === "error" && (await present(app, "sync-refused")) ? true : undefined));

    await page.click("sync-refused-discard");
    await page.shown("sync-refused-discard-confirm");
    expect(await page.text("sync-refused-discard-confirm")).toContain("These changes will be undone on this device.");
    await page.screenshotBothThemes("sync-refused-discard-confirm");
    await page.click("sync-refused-discard-confirm-confirm");
    await synced(app);
    await waitFor("the server's URL back in the editor", async () =>
      (await inPage<string>(app, `return document.querySelector('[data-testid="request-url"]').value;`)) === "https://shop.test/orders" ? true : undefined,
    );
    expect((await storedRequests(account)).get(request.id)?.url).toBe("https://shop.test/orders");
  });

  it("keeps a request deleted on another device open under its bar, and Keep mine saves every later edit to the request brought back", async () => {
    const { app, account, page, other, collection, request } = await withOpenRequest();
    await synced(app);
    // This window hears nothing from the server until it sends: the deletion meets its edit there.
    await serverHook(server, "POST", "/__test/faults", { fail: { count: 10_000, method: "GET", pathPrefix: `/v1/workspaces/${account.workspaceId}/items`, status: 503 } });
    other.remove(request.id);
    await other.flush();
    other.dispose();

    await page.type("request-url", "https://shop.test/orders?mine");
    await page.click("request-save");
    await page.shown("conflict-deleted");
    expect(await page.text("conflict-deleted")).toContain("This request was deleted by someone else.");
    expect(await openTabIds(app)).toEqual([collection.id, request.id]);
    await page.screenshotBothThemes("conflict-deleted");
    await serverHook(server, "DELETE", "/__test/faults");

    await page.click("conflict-keep-mine");
    const kept = await waitFor("the tab on the request brought back", async () => {
      const [first, id] = await openTabIds(app);
      return first === collection.id && id !== undefined && id !== request.id ? id : undefined;
    });
    await page.type("request-url", "https://shop.test/orders?mine&later");
    await page.click("request-save");
    await waitFor("the later edit on the server", async () => ((await storedRequests(account)).get(kept)?.url === "https://shop.test/orders?mine&later" ? true : undefined));
    const stored = await storedRequests(account);
    expect(stored.get(request.id)).toBeNull();
    const { items } = await account.api.items.changes(account.workspaceId, 0, 1000);
    expect(items.find((item) => item.id === kept)?.parentId).toBe(collection.id);
  });
});
