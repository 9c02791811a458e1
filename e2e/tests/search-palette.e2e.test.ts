import { cryptoLib, newEntityId, sealWorkspaceMeta } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { generate } from "@velorn/shared/crypto/user-keys";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { sealWorkspaceKey } from "../../web/src/crypto/workspace-keys.ts";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { createInstallation, signUpThrough } from "../../web/src/test/dev-server.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions, restartPage } from "../harness/page-actions.ts";
import { KEYS } from "../harness/webdriver.ts";

const server = useDevServer();
const passphrase = "a long passphrase for searching";
let app: RunningApp | null = null;
let profileRoot = "";

/** An account with encryption set up and a workspace holding a small tree, all made against the server. */
async function seedWorkspace() {
  const node = createInstallation(server);
  const { identity, signedIn } = await signUpThrough(server, node);
  const { privateKey, recoveryWords: _words, ...keys } = generate(signedIn.user.id, passphrase);
  privateKey.fill(0);
  await node.api.keys.setUp(keys);
  const workspaceId = newEntityId();
  const workspaceKey = cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
  const keyRing = new MapKeyRing().set(workspaceId, 1, workspaceKey);
  await node.api.workspaces.create({
    id: workspaceId,
    name: sealWorkspaceMeta(workspaceId, keyRing, { schemaVersion: 1, name: "Search", description: "" }),
    keyGrant: { keyVersion: 1, sealedKey: sealWorkspaceKey(workspaceKey, keys.publicKey) },
  });
  const seed = new WorkspaceSyncEngine({ workspaceId, userId: signedIn.user.id, api: node.api, keyRing, persistence: createMemoryPersistence() });
  await seed.load();
  const shop = seed.createCollection("Shop API");
  const orders = seed.createFolder(shop.id, "Orders")!;
  const refunds = seed.createFolder(orders.id, "Refunds")!;
  const ids = {
    listOrders: seed.createRequest(orders.id, { name: "List orders", method: "GET", url: "https://shop.example.com/v1/orders" }).id,
    createOrder: seed.createRequest(orders.id, { name: "Create order", method: "POST", url: "https://shop.example.com/v1/orders" }).id,
    refundOrder: seed.createRequest(refunds.id, { name: "Refund order", method: "POST", url: "https://shop.example.com/v1/orders/:id/refund" }).id,
    health: seed.createRequest(shop.id, { name: "Health", method: "GET", url: "https://shop.example.com/health" }).id,
    orders: orders.id,
    refunds: refunds.id,
  };
  await seed.flush();
  seed.dispose();
  return { identity, workspaceId, ids };
}

beforeAll(async () => {
  await readyCrypto();
  profileRoot = mkdtempSync(path.join(tmpdir(), "velorn-search-"));
});

afterAll(async () => {
  await app?.close();
  rmSync(profileRoot, { recursive: true, force: true });
});

describe("the search palette in the real app", () => {
  it("opens with Ctrl+K, finds items as they are typed, moves with the arrows and opens the result in a tab", async () => {
    const { identity, workspaceId, ids } = await seedWorkspace();
    const dirs = { HOME: profileRoot, XDG_CONFIG_HOME: path.join(profileRoot, "config"), XDG_DATA_HOME: path.join(profileRoot, "data"), XDG_CACHE_HOME: path.join(profileRoot, "cache") };
    for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
    app = await launchApp({ env: dirs });
    await restartPage(app);
    const page = pageActions(app);
    const running = app;
    const inPage = <T>(body: string, args: unknown[] = []) => running.session.execute<T>(body, args);
    const rowIds = () => inPage<string[]>(`return [...document.querySelectorAll('[role="option"]')].map((row) => row.dataset.testid.slice("search-result-".length));`);
    const activeId = () => inPage<string | null>(`return document.querySelector('[role="option"][aria-selected="true"]')?.dataset.testid.slice("search-result-".length) ?? null;`);

    await page.route("#/sign-in");
    await page.type("signin-email", identity.email);
    await page.type("signin-password", identity.password);
    await page.click("signin-submit");
    await page.route("#/encryption/unlock");
    await page.type("unlock-passphrase", passphrase);
    await page.click("unlock-submit");
    await page.route(`#/w/${workspaceId}`);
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
    await app.session.pressKeys([KEYS.escape]);
    await app.waitForPage(`document.querySelector('[data-testid="search-palette"]') === null`);
  });
});
