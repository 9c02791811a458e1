// The collection, folder, environment, globals and example editors in the real window: edits made
// there reach what a request sends, and the header's environment choice changes what it resolves to.
import { newEntityId } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { LoopbackServer, type SeenRequest } from "../../web/src/test/loopback-http.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { freshProfile, type Profile } from "../harness/profile.ts";
import { seedAccount, signInToWorkbench } from "../harness/seeded-workbench.ts";

const server = useDevServer();
const api = new LoopbackServer(() => ({ status: 200, headers: { "content-type": "application/json" }, body: '{"ok":true}' }));
let opened: { app: RunningApp; profile: Profile } | null = null;
let workspace: Awaited<ReturnType<typeof openWorkspace>>;

beforeAll(async () => {
  await readyCrypto();
  await api.start();
});
afterAll(async () => {
  await opened?.app.close();
  opened?.profile.remove();
  await api.close();
});

const variable = (key: string, value: string, secret = false) => ({ id: newEntityId(), key, value, description: "", enabled: true, secret });

const DESCRIPTION = [
  "## Shop API",
  "",
  "Orders and payments. See the [reference](https://docs.example.com/shop) or [mail us](mailto:api@example.com).",
  "",
  '<img src="https://tracker.example.com/p.png" onerror="alert(1)"> stays text.',
  "",
  "- `GET /orders` lists orders",
  "- **Auth** comes from the collection",
].join("\n");

/**
 * A workspace with the collection Shop (a folder, a request with an example, bearer auth from a
 * variable it does not define yet) and the environments Dev and Prod, written through a sync engine
 * of the account's own; then the app signed in on it.
 */
async function openWorkspace() {
  const account = await seedAccount(server, "Storefront");
  const seed = new WorkspaceSyncEngine({ workspaceId: account.workspaceId, userId: account.userId, api: account.api, keyRing: account.keyRing, persistence: createMemoryPersistence() });
  await seed.load();
  const collection = seed.createItem("collection", null, {
    name: "Shop",
    description: DESCRIPTION,
    auth: { type: "bearer", token: "{{token}}" },
    variables: [variable("base", "http://127.0.0.1:9")],
  })!;
  const folder = seed.createItem("folder", collection.id, { name: "Orders", description: "Everything about **orders**." })!;
  const request = seed.createRequest(collection.id, { name: "List orders", url: "{{base}}/{{stage}}/orders" });
  const example = seed.createItem("example", request.id, {
    name: "Two orders",
    request: { method: "GET", url: "{{base}}/dev/orders", headers: [{ id: newEntityId(), key: "Accept", value: "application/json" }] },
    response: { status: 200, statusText: "OK", headers: [{ key: "Content-Type", value: "application/json" }], body: '{\n  "orders": [1, 2]\n}' },
  })!;
  const dev = seed.createItem("environment", null, { name: "Dev", variables: [variable("stage", "dev"), variable("password", "hunter2", true)] })!;
  const prod = seed.createItem("environment", null, { name: "Prod", variables: [variable("stage", "prod")] })!;
  await seed.flush();
  seed.dispose();

  const profile = freshProfile();
  const app = await launchApp({ env: profile.env });
  opened = { app, profile };
  await signInToWorkbench(app, account);
  return { app, workspaceId: account.workspaceId, ids: { collection: collection.id, folder: folder.id, request: request.id, example: example.id, dev: dev.id, prod: prod.id } };
}

const inPage = <T>(app: RunningApp, body: string, args: unknown[] = []) => app.session.execute<T>(body, args);
const valueOf = (app: RunningApp, testId: string) => inPage<string>(app, `return document.querySelector('[data-testid="' + arguments[0] + '"]').value;`, [testId]);

async function synced(app: RunningApp) {
  await waitFor("everything synced", async () =>
    (await inPage<string>(app, `return document.querySelector('[data-testid="statusbar-sync"]')?.dataset.status ?? "";`)) === "idle" ? true : undefined,
  );
}

async function send(app: RunningApp): Promise<SeenRequest> {
  const before = api.seen.length;
  await pageActions(app).click("request-send");
  return waitFor("the request at the loopback server", async () => api.seen[before]);
}

async function chooseEnvironment(app: RunningApp, id: string) {
  const page = pageActions(app);
  await page.click("header-env-select");
  await page.click(`header-env-option-${id}`);
}

describe("the item editors in the real app", () => {
  it("edits a collection's variables and sees its request inherit them, with the header's environment", async () => {
    workspace = await openWorkspace();
    const { app, ids } = workspace;
    const page = pageActions(app);

    // The collection editor opens on its overview, whose Markdown shows the raw HTML as text.
    await page.click(`tree-collection-${ids.collection}`);
    await page.shown(`container-editor-${ids.collection}`);
    await page.shown("description-preview");
    expect(await inPage<number>(app, `return document.querySelectorAll('[data-testid="description-preview"] img').length;`)).toBe(0);
    expect(await page.text("description-preview")).toContain('<img src="https://tracker.example.com/p.png" onerror="alert(1)"> stays text.');
    await page.screenshotBothThemes("collection-editor-overview");

    // Its variables: the base points at the loopback server, and a new secret row holds the token.
    await page.click("container-tab-variables");
    await page.type("colvars-value-0", api.origin);
    await page.type("colvars-key-1", "token");
    await page.type("colvars-value-1", "t-123");
    await page.click("colvars-secret-1");
    await page.screenshotBothThemes("collection-editor-variables");
    await page.click("container-save");
    await synced(app);

    // The request sends with the collection's variables and the auth it inherits, in the chosen environment.
    await page.click(`tree-request-${ids.request}`);
    await page.shown("request-editor");
    await chooseEnvironment(app, ids.dev);
    const dev = await send(app);
    expect([dev.method, dev.url, dev.headers.authorization]).toEqual(["GET", "/dev/orders", "Bearer t-123"]);

    await chooseEnvironment(app, ids.prod);
    const prod = await send(app);
    expect(prod.url).toBe("/prod/orders");
  });

  it("edits the active environment in its editor and the next send resolves to it", async () => {
    const { app, ids } = workspace;
    const page = pageActions(app);
    await page.click("header-env-quicklook");
    await page.click("env-quicklook-edit-environment");
    await page.shown(`env-editor-${ids.prod}`);
    expect(await page.text("env-active-badge")).toBe("Active");
    await page.type("env-value-0", "live");
    await page.click("env-save");
    await synced(app);
    await page.screenshotBothThemes("environment-editor");

    await page.click(`tree-request-${ids.request}`);
    expect((await send(app)).url).toBe("/live/orders");

    // Dev is not active: its editor offers to make it so, and hides its secret until revealed.
    await chooseEnvironment(app, ids.dev);
    await page.click("header-env-quicklook");
    await page.click("env-quicklook-edit-environment");
    await page.shown(`env-editor-${ids.dev}`);
    expect(await inPage<string>(app, `return document.querySelector('[data-testid="env-value-1"]').type;`)).toBe("password");
    await page.click("env-reveal-1");
    expect(await valueOf(app, "env-value-1")).toBe("hunter2");
  });

  it("adds a missing variable from a reference's card to the active environment, and the send uses it", async () => {
    const { app, ids } = workspace;
    const page = pageActions(app);
    await page.click(`tree-request-${ids.request}`);
    await page.type("request-url", "{{base}}/{{stage}}/orders?zone={{zone}}");
    // The pointer over the reference, as the field follows it.
    await inPage(
      app,
      `const span = document.querySelector('[data-testid="request-url"]').parentElement.querySelector('[data-var-name="zone"]');
       const box = span.getBoundingClientRect();
       span.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2 }));`,
    );
    await page.click("var-hover-add");
    await page.shown("add-variable-dialog");
    expect(await page.text("add-variable-target")).toContain("Environment · Dev");
    expect(await valueOf(app, "add-variable-name")).toBe("zone");
    await page.type("add-variable-value", "eu-west");
    await page.screenshotBothThemes("add-variable-dialog");
    await page.click("add-variable-submit");
    await synced(app);
    expect((await send(app)).url).toBe("/dev/orders?zone=eu-west");
  });

  it("shows the globals, a folder and an example in their editors", async () => {
    const { app, ids } = workspace;
    const page = pageActions(app);
    await page.click("header-env-quicklook");
    await page.click("env-quicklook-edit-globals");
    await page.shown(`env-editor-globals:${workspace.workspaceId}`);
    await page.type("env-key-0", "region");
    await page.type("env-value-0", "eu-1");
    await page.screenshotBothThemes("globals-editor");
    await page.click("env-save");

    await page.click(`tree-folder-${ids.folder}`);
    await page.shown(`container-editor-${ids.folder}`);
    expect(await page.text("description-preview")).toBe("Everything about orders.");
    await page.screenshotBothThemes("folder-editor");

    await page.click(`tree-toggle-${ids.request}`);
    await page.click(`tree-example-${ids.example}`);
    await page.shown(`example-editor-${ids.example}`);
    expect(await valueOf(app, "example-status")).toBe("200");
    await page.screenshotBothThemes("example-editor");
  });
});
