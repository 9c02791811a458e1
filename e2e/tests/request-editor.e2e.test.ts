// The request editor in the real window: a request opened from the sidebar, edited and sent through
// the host's engine to a loopback server, tested by a post-response script in the built worker,
// saved, and found again after the application starts anew with the same profile.
import { newEntityId } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { SEEDED_PASSPHRASE, seedAccount } from "../harness/seeded-workbench.ts";

const server = useDevServer();
const api = new LoopbackServer((request) => ({
  status: 200,
  headers: { "content-type": "application/json" },
  body: JSON.stringify({ received: request.method, path: request.url }),
}));
let app: RunningApp | null = null;
let profileRoot = "";

const variable = (key: string, value: string, secret = false) => ({ id: newEntityId(), key, value, description: "", enabled: true, secret });

/** A user whose workspace holds Shop / List orders and the environment Local with the server's address. */
async function seedWorkspace() {
  const { identity, userId, workspaceId, keyRing, api: serverApi } = await seedAccount(server, "Storefront");
  const seed = new WorkspaceSyncEngine({ workspaceId, userId, api: serverApi, keyRing, persistence: createMemoryPersistence() });
  await seed.load();
  const collection = seed.createItem("collection", null, { name: "Shop", variables: [variable("page", "2")] })!;
  const request = seed.createRequest(collection.id, { name: "List orders" });
  const environment = seed.createItem("environment", null, { name: "Local", variables: [variable("base", api.origin), variable("token", "s3cret", true)] })!;
  await seed.flush();
  seed.dispose();
  return { identity, workspaceId, collectionId: collection.id, requestId: request.id, environmentId: environment.id };
}

beforeAll(async () => {
  await readyCrypto();
  await api.start();
  profileRoot = mkdtempSync(path.join(tmpdir(), "velorn-request-editor-"));
});

afterAll(async () => {
  await app?.close();
  await api.close();
  rmSync(profileRoot, { recursive: true, force: true });
});

const inPage = <T>(running: RunningApp, body: string, args: unknown[] = []) => running.session.execute<T>(body, args);
/** A shortcut as the window's key handling sees it. */
const pressShortcut = (running: RunningApp, key: string) =>
  inPage(running, `(document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], ctrlKey: true, bubbles: true, cancelable: true }));`, [key]);
const valueOf = (running: RunningApp, testId: string) => inPage<string>(running, `return document.querySelector('[data-testid="' + arguments[0] + '"]').value;`, [testId]);
const activeTab = (running: RunningApp) => inPage<string | null>(running, `return document.querySelector('[role="tab"][aria-selected="true"][data-testid^="tab-"]')?.dataset.testid.slice(4) ?? null;`);

async function launchSignedIn(dirs: Record<string, string>, identity: { email: string; password: string }, workspaceId: string) {
  const running = await launchApp({ env: dirs });
  const page = pageActions(running);
  // A fresh profile signs in; a restarted one only unlocks its keys again, or comes straight back.
  const where = await running.waitForPage<string>(`["#/sign-in", "#/encryption/unlock", "#/w/${workspaceId}"].find((hash) => location.hash === hash)`, 30_000);
  if (where === "#/sign-in") {
    await page.type("signin-email", identity.email);
    await page.type("signin-password", identity.password);
    await page.click("signin-submit");
    await page.route("#/encryption/unlock");
  }
  if (where !== `#/w/${workspaceId}`) {
    await page.type("unlock-passphrase", SEEDED_PASSPHRASE);
    await page.click("unlock-submit");
  }
  await page.route(`#/w/${workspaceId}`);
  await page.shown("workbench");
  return { running, page };
}

describe("the request editor in the real app", () => {
  it("edits, sends, tests and saves requests, and finds them again after a restart", async () => {
    const { identity, workspaceId, collectionId, requestId, environmentId } = await seedWorkspace();
    const dirs = { HOME: profileRoot, XDG_CONFIG_HOME: path.join(profileRoot, "config"), XDG_DATA_HOME: path.join(profileRoot, "data"), XDG_CACHE_HOME: path.join(profileRoot, "cache") };
    for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
    ({ running: app } = await launchSignedIn(dirs, identity, workspaceId));
    let page = pageActions(app);
    await page.shown("workbench-empty", 20_000);
    await page.screenshotBothThemes("request-editor-empty");

    // Opened from the sidebar.
    await page.click(`tree-toggle-${collectionId}`);
    await page.click(`tree-request-${requestId}`);
    expect(await page.text("request-crumbs")).toBe("Shop / List orders");
    expect(await inPage<boolean>(app, `return document.querySelector('[data-testid="request-save"]').disabled;`)).toBe(true);

    // The environment that holds the server's address, looked at in the header.
    await page.click("header-env-select");
    await page.click(`header-env-option-${environmentId}`);
    await waitFor("the environment chosen", async () => ((await page.text("header-env-select")).includes("Local") ? true : undefined));
    await page.click("header-env-quicklook");
    expect(await page.text("env-quicklook-row-environment-token")).toBe("token••••••");
    expect(await page.text("env-quicklook-collection")).toContain("Shop (collection)");
    await page.screenshotBothThemes("request-editor-quicklook");
    await page.click("header-env-quicklook");

    // URL with its query, one more param, a header and a url-encoded body.
    await page.type("request-url", "{{base}}/orders?page=2");
    expect(await valueOf(app, "params-key-0")).toBe("page");
    await page.type("params-key-1", "sort");
    await page.type("params-value-1", "new");
    await waitFor("the URL rewritten from the params", async () => ((await valueOf(app!, "request-url")) === "{{base}}/orders?page=2&sort=new" ? true : undefined));
    await page.click("request-tab-headers");
    await page.type("headers-key-0", "X-Trace");
    await page.type("headers-value-0", "e2e-1");
    // A pasted list with one value past its bound: that line is left out and said so, the rest kept.
    await page.click("headers-bulk-toggle");
    await inPage(
      app,
      `const area = document.querySelector('[data-testid="headers-bulk"]');
       const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
       area.focus();
       setter.call(area, area.value + arguments[0]);
       area.dispatchEvent(new Event("input", { bubbles: true }));`,
      [`\nX-Huge:${"v".repeat(100_001)}`],
    );
    expect(await page.text("headers-bulk-refused")).toBe("Line 2 was left out: its value is longer than 100,000 characters.");
    await page.screenshotBothThemes("request-editor-bulk-refused");
    await page.click("headers-bulk-toggle");
    expect(await valueOf(app, "headers-key-0")).toBe("X-Trace");
    expect(await valueOf(app, "headers-key-1")).toBe("");
    await page.click("request-tab-body");
    await page.click("body-mode-urlencoded");
    await page.type("urlencoded-key-0", "status");
    await page.type("urlencoded-value-0", "open");
    expect(await inPage<string>(app, `return document.querySelector('[data-testid="tab-${requestId}"]').dataset.dirty;`)).toBe("true");

    // Sent from the URL bar: the answer arrives and the loopback server saw every edit.
    await page.click("request-send");
    expect(await page.text("response-status")).toBe("200 OK");
    const seen = api.seen.at(-1)!;
    expect(seen.url).toBe("/orders?page=2&sort=new");
    expect(seen.headers["x-trace"]).toBe("e2e-1");
    expect(seen.headers["x-huge"]).toBeUndefined();
    expect(seen.body).toBe("status=open");

    // A post-response test from the snippets, run in the built script worker.
    await page.click("request-tab-scripts");
    await page.click("scripts-post");
    await page.click("snippet-status-200");
    await page.click("request-send");
    await waitFor("the test result", async () => ((await page.text("response-tab-tests")).includes("(1/1)") ? true : undefined));
    await page.screenshotBothThemes("request-editor-sent");
    await page.click("layout-toggle");
    await page.shown("workbench-main-right-a");
    await page.screenshotBothThemes("request-editor-right");
    await page.click("layout-toggle");
    await page.shown("workbench-main-a");

    // Closing with unsaved edits asks first; Cancel keeps the tab and its edits.
    await page.click(`tab-close-${requestId}`);
    expect(await page.text("tab-unsaved-dialog")).toContain("Do you want to save changes to “List orders”?");
    await page.screenshotBothThemes("request-editor-unsaved-dialog");
    await page.click("tab-unsaved-cancel");
    await waitFor("the dialog gone", async () => ((await inPage<boolean>(app!, `return !document.querySelector('[data-testid="tab-unsaved-dialog"]');`)) ? true : undefined));

    // Mod+S saves the request.
    await pressShortcut(app, "s");
    await waitFor("the request saved", async () => ((await inPage<string>(app!, `return document.querySelector('[data-testid="tab-${requestId}"]').dataset.dirty;`)) === "false" ? true : undefined));

    // A new draft: Mod+S asks where it goes, and the dialog saves it into the collection.
    await page.click("tabs-new");
    const created = await waitFor("the draft tab", async () => ((await activeTab(app!))?.startsWith("draft:") ? activeTab(app!) : undefined));
    await page.type("request-url", `${api.origin}/orders/7`);
    await pressShortcut(app, "s");
    await page.shown("save-request-dialog");
    expect(await valueOf(app, "save-request-name")).toBe("Untitled Request");
    await page.type("save-request-name", "Get order");
    await page.click(`save-request-location-${collectionId}`);
    await page.screenshotBothThemes("request-editor-save-dialog");
    await page.click("save-request-submit");
    const savedId = await waitFor("the draft turned into a request", async () => {
      const id = await activeTab(app!);
      return id && id !== created && !id.startsWith("draft:") ? id : undefined;
    });
    expect(await page.text(`tree-request-${savedId}`)).toContain("Get order");

    // And one draft left as it is.
    await page.click("tabs-new");
    const draftId = await waitFor("the second draft tab", async () => ((await activeTab(app!))?.startsWith("draft:") ? activeTab(app!) : undefined));
    await page.type("request-url", `${api.origin}/drafted`);
    await waitFor("everything synced", async () => ((await inPage<string>(app!, `return document.querySelector('[data-testid="statusbar-sync"]').dataset.status;`)) === "idle" ? true : undefined));
    await page.screenshotBothThemes("request-editor-draft");

    // The same profile after a restart: the tabs, the draft and the saved requests as they were.
    await app.close();
    ({ running: app } = await launchSignedIn(dirs, identity, workspaceId));
    page = pageActions(app);
    await page.shown(`tab-${draftId}`, 20_000);
    expect(await activeTab(app)).toBe(draftId);
    expect(await valueOf(app, "request-url")).toBe(`${api.origin}/drafted`);
    await page.click(`tab-${requestId}`);
    await waitFor("the saved request", async () => ((await valueOf(app!, "request-url")) === "{{base}}/orders?page=2&sort=new" ? true : undefined));
    expect(await inPage<string>(app, `return document.querySelector('[data-testid="tab-${requestId}"]').dataset.dirty;`)).toBe("false");
    await page.click(`tab-${savedId}`);
    await waitFor("the request saved from the draft", async () => ((await valueOf(app!, "request-url")) === `${api.origin}/orders/7` ? true : undefined));
    expect(await page.text("request-name")).toBe("Get order");
  });
});
