// Two people editing one request at once, each in an app of their own against the local server:
// what the window says when the other's save or delete lands under an unsaved edit, and what each
// choice keeps; and a role the owner changes while the other works.
import { newEntityId, type CollectionPayload, type EnvironmentPayload, type FolderPayload, type RequestPayload } from "@velorn/shared";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { serverHook } from "../../web/src/test/dev-server.ts";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import type { pageActions } from "../harness/page-actions.ts";
import { seedAccount, type SeededAccount } from "../harness/seeded-workbench.ts";
import { nameAccount, openMemberApp, shareWorkspace } from "../harness/shared-workspace.ts";
import { storedRequestPayload } from "../harness/stored-items.ts";
import { KEYS } from "../harness/webdriver.ts";

const server = useDevServer();
const BASE = "https://shop.test/orders";

interface Person {
  app: RunningApp;
  page: ReturnType<typeof pageActions>;
}

let ann: SeededAccount;
let bea: SeededAccount;
let annAt: Person;
let beaAt: Person;

const inPage = <T>({ app }: Person, body: string, args: unknown[] = []) => app.session.execute<T>(body, args);
const urlOf = (person: Person) => inPage<string>(person, `return document.querySelector('[data-testid="request-url"]').value;`);
const urlTop = (person: Person) => inPage<number>(person, `return document.querySelector('[data-testid="request-url"]').getBoundingClientRect().top;`);
const syncStatus = (person: Person) => inPage<string>(person, `return document.querySelector('[data-testid="statusbar-sync"]')?.dataset.status ?? "";`);

/** Signed in and unlocked, on whichever workspace the app opens first: Bea has two. */
const openApp = (account: SeededAccount): Promise<Person> => openMemberApp(account);

/** Opens Ann's workspace in the person's window and pulls until the collection is in the tree. */
async function showCollection(person: Person, collectionId: string) {
  await inPage(person, `location.hash = arguments[0];`, [`#/w/${ann.workspaceId}`]);
  await person.page.click("collections-refresh");
  await person.page.shown(`tree-collection-${collectionId}`, 30_000);
}

/** Opens Ann's workspace, then the request in its tab. */
async function openRequest(person: Person, collectionId: string, requestId: string) {
  await inPage(person, `location.hash = arguments[0];`, [`#/w/${ann.workspaceId}`]);
  await person.app.waitForPage(`document.querySelector('[data-testid="header-workspace-switcher"]')?.textContent.includes("Shop team")`, 30_000);
  await person.page.click("collections-refresh");
  await person.page.shown(`tree-collection-${collectionId}`, 30_000);
  if (!(await inPage<boolean>(person, `return document.querySelector('[data-testid="tree-request-' + arguments[0] + '"]') !== null;`, [requestId]))) {
    await person.page.click(`tree-collection-${collectionId}`);
  }
  await person.page.click(`tree-request-${requestId}`);
  await person.app.waitForPage(`document.querySelector('[data-testid="request-url"]')?.value === ${JSON.stringify(BASE)}`);
}

/** Types at the end of the URL field with real key events, as a person would. */
async function typeIntoUrl(person: Person, text: string) {
  await person.app.session.sendKeys(await person.app.session.findElement('[data-testid="request-url"]'), text);
}

const pressSave = (person: Person) => person.app.session.pressKeys(["s"], [KEYS.control]);

async function synced(person: Person) {
  await waitFor("everything synced", async () => ((await syncStatus(person)) === "idle" ? true : undefined));
}

/** The request as the server holds it now. */
async function stored(requestId: string): Promise<RequestPayload> {
  const { items } = await ann.api.items.changes(ann.workspaceId, 0, 1000);
  const item = items.find((each) => each.id === requestId);
  if (!item?.payload) throw new Error("the request is not on the server");
  return storedRequestPayload(ann.workspaceId, ann.keyRing, item);
}

const storedHolds = (requestId: string, fields: Partial<RequestPayload>) =>
  waitFor(`the server holding ${JSON.stringify(fields)}`, async () => {
    const request = await stored(requestId);
    return Object.entries(fields).every(([key, value]) => request[key as keyof RequestPayload] === value) ? true : undefined;
  });

/** A device of the account's besides its window, on Ann's workspace, writing through a sync engine of its own. */
async function deviceOf(account: SeededAccount): Promise<WorkspaceSyncEngine> {
  const device = new WorkspaceSyncEngine({ workspaceId: ann.workspaceId, userId: account.userId, api: account.api, keyRing: ann.keyRing, persistence: createMemoryPersistence() });
  await device.load();
  return device;
}

/** A fresh request List orders in a collection of Ann's workspace, made on a device of hers, open in both apps. */
async function sharedRequest(name: string) {
  const device = await deviceOf(ann);
  const collection = device.createCollection(name);
  const request = device.createRequest(collection.id, { name: "List orders", url: BASE });
  await device.flush();
  device.dispose();
  await openRequest(annAt, collection.id, request.id);
  await openRequest(beaAt, collection.id, request.id);
  await synced(annAt);
  return request.id;
}

beforeAll(async () => {
  ann = await seedAccount(server, "Shop team");
  bea = await seedAccount(server, "Bea's sandbox");
  await nameAccount(ann, "Ann", "Alpha");
  await nameAccount(bea, "Bea", "Beta");
  await shareWorkspace(ann, bea);
  annAt = await openApp(ann);
  beaAt = await openApp(bea);
});

afterEach(async () => {
  await serverHook(server, "DELETE", "/__test/faults");
});

afterAll(async () => {
  await annAt?.app.close();
  await beaAt?.app.close();
});

describe("two people editing one request, each in a window of their own", () => {
  it("refuses a second save while the bar asks for a choice, keeps the teammate's save on the server, and Use theirs shows it", async () => {
    const requestId = await sharedRequest("Orders");
    const top = await urlTop(annAt);
    await typeIntoUrl(annAt, "?a=1");

    await typeIntoUrl(beaAt, "?b=1");
    await pressSave(beaAt);
    await storedHolds(requestId, { url: `${BASE}?b=1` });

    // Whether Ann's window has pulled Bea's save by now or sends her own and is told by the server,
    // her save ends at the bar.
    await pressSave(annAt);
    await annAt.page.shown("request-conflict", 30_000);
    expect(await annAt.page.text("request-conflict")).toMatch(/^This request was changed by someone else\. Saved by Bea Beta on .+\.Keep mineUse theirs$/);
    // The field she types in stays where it was.
    expect(await urlTop(annAt)).toBe(top);
    expect(await urlOf(annAt)).toBe(`${BASE}?a=1`);
    await annAt.page.screenshotBothThemes("team-conflict-bar");

    await pressSave(annAt);
    await annAt.page.toastShown("Not saved: someone else changed it. Choose Keep mine to save your version over theirs, or Use theirs.");
    expect(await inPage<string>(annAt, `return document.querySelector('[data-testid="tab-' + arguments[0] + '"]').dataset.dirty;`, [requestId])).toBe("true");
    expect((await stored(requestId)).url).toBe(`${BASE}?b=1`);

    // The choice is reachable from the keyboard, after Send.
    await inPage(annAt, `document.querySelector('[data-testid="request-send"]').focus();`);
    await annAt.app.session.pressKeys([KEYS.tab]);
    expect(await inPage<string>(annAt, `return document.activeElement?.dataset.testid ?? "";`)).toBe("conflict-keep-mine");
    await annAt.page.screenshotBothThemes("team-conflict-bar-focus");

    await annAt.page.click("conflict-use-theirs");
    await annAt.app.waitForPage(`document.querySelector('[data-testid="request-conflict"]') === null`);
    expect(await urlOf(annAt)).toBe(`${BASE}?b=1`);
    await synced(annAt);
    expect((await stored(requestId)).url).toBe(`${BASE}?b=1`);
  });

  it("shows a teammate's save at once under an unsaved edit, and Keep mine keeps the teammate's name with the user's URL", async () => {
    const requestId = await sharedRequest("Invoices");
    const top = await urlTop(annAt);
    await typeIntoUrl(annAt, "?a=1");

    await beaAt.page.click("request-name");
    await beaAt.page.type("request-name-input", "Orders by Bea");
    await beaAt.page.press("request-name-input", "Enter");
    await storedHolds(requestId, { name: "Orders by Bea" });

    // Ann saves nothing: her window's next pull is enough for the bar.
    await annAt.page.click("collections-refresh");
    await annAt.page.shown("request-conflict", 30_000);
    expect(await annAt.page.text("request-conflict")).toContain("This request was changed by someone else. Saved by Bea Beta on ");
    expect(await urlTop(annAt)).toBe(top);

    await annAt.page.click("conflict-keep-mine");
    await storedHolds(requestId, { name: "Orders by Bea", url: `${BASE}?a=1` });
    await annAt.app.waitForPage(`document.querySelector('[data-testid="request-conflict"]') === null`);
    expect(await urlOf(annAt)).toBe(`${BASE}?a=1`);
    expect(await annAt.page.text("request-name")).toBe("Orders by Bea");
  });

  it("after a rename meets the teammate's URL change, shows the tab unsaved, says to choose on Save, and Keep mine keeps both", async () => {
    const requestId = await sharedRequest("Payments");
    const beaDevice = await deviceOf(bea);
    // Ann's window hears nothing from the server until it sends: Bea's save, made on another device
    // of hers that can still send, meets Ann's rename there.
    await serverHook(server, "POST", "/__test/faults", { fail: { count: 10_000, method: "GET", pathPrefix: `/v1/workspaces/${ann.workspaceId}/items`, status: 503 } });
    beaDevice.updatePayload(requestId, { ...(beaDevice.get(requestId)!.payload as RequestPayload), url: `${BASE}?b=1` });
    await beaDevice.flush();
    expect(beaDevice.hasPendingChanges(requestId)).toBe(false);
    beaDevice.dispose();

    await annAt.page.click("request-name");
    await annAt.page.type("request-name-input", "Orders by Ann");
    await annAt.page.press("request-name-input", "Enter");
    await annAt.page.shown("request-conflict", 30_000);
    await serverHook(server, "DELETE", "/__test/faults");

    expect(await inPage<string>(annAt, `return document.querySelector('[data-testid="tab-' + arguments[0] + '"]').dataset.dirty;`, [requestId])).toBe("true");
    expect(await inPage<boolean>(annAt, `return document.querySelector('[data-testid="request-save"]').disabled;`)).toBe(false);
    await annAt.page.screenshotBothThemes("team-rename-conflict");
    await pressSave(annAt);
    await annAt.page.toastShown("Not saved: someone else changed it.");

    await annAt.page.click("conflict-keep-mine");
    await storedHolds(requestId, { name: "Orders by Ann", url: `${BASE}?b=1` });
    await annAt.app.waitForPage(`document.querySelector('[data-testid="request-conflict"]') === null`);
    await annAt.app.waitForPage(`document.querySelector('[data-testid="request-url"]').value === ${JSON.stringify(`${BASE}?b=1`)}`);
  });
});

describe("the bar of the collection, folder and environment editors", () => {
  const topOf = (person: Person, testId: string) =>
    inPage<number>(person, `return document.querySelector('[data-testid="' + arguments[0] + '"]').getBoundingClientRect().top;`, [testId]);

  /** Bea changes the item on a device of hers; Ann's window pulls it under her unsaved edit of `field`, which must not move. */
  async function barAppearsUnder(field: string, itemId: string, change: (payload: never) => object, screenshot: string) {
    const top = await topOf(annAt, field);
    const beaDevice = await deviceOf(bea);
    beaDevice.updatePayload(itemId, change(beaDevice.get(itemId)!.payload as never) as never);
    await beaDevice.flush();
    beaDevice.dispose();
    await annAt.page.click("collections-refresh");
    await annAt.page.shown("conflict-bar", 30_000);
    expect(await annAt.page.text("conflict-bar")).toContain("was changed by someone else. Saved by Bea Beta on ");
    expect(await topOf(annAt, field)).toBe(top);
    await annAt.page.screenshotBothThemes(screenshot);
    await annAt.page.click("conflict-use-theirs");
    await annAt.app.waitForPage(`document.querySelector('[data-testid="conflict-bar"]') === null`);
  }

  it("keeps the description or the variable cell being typed in where it is when the bar appears", async () => {
    // The earlier flows' messages are still up (with one up, the driver finds the sidebar's refresh
    // "intercepted", though nothing covers it); Ann closes them first.
    for (let left = await inPage<number>(annAt, `return document.querySelectorAll('[data-testid="toast"]').length;`); left > 0; left -= 1) {
      await annAt.app.session.click(await annAt.app.session.findElement('[data-testid="toast"] button'));
      await annAt.app.waitForPage(`document.querySelectorAll('[data-testid="toast"]').length < ${left}`);
    }
    const device = await deviceOf(ann);
    const collection = device.createCollection("Ledger");
    const folder = device.createItem("folder", collection.id, { name: "Archive", description: "Old entries." })!;
    const stage = { id: newEntityId(), key: "stage", value: "dev", description: "", enabled: true, secret: false };
    const environment = device.createItem("environment", null, { name: "Staging", variables: [stage] })!;
    await device.flush();
    device.dispose();
    await showCollection(annAt, collection.id);

    await annAt.page.click(`tree-collection-${collection.id}`);
    await annAt.page.shown(`container-editor-${collection.id}`);
    await annAt.page.click("description-toggle");
    await annAt.app.session.sendKeys(await annAt.app.session.findElement('[data-testid="description-input"]'), "Ann's notes");
    await barAppearsUnder("description-input", collection.id, (payload: CollectionPayload) => ({ ...payload, description: "Bea's notes" }), "team-collection-conflict-bar");

    await annAt.page.click(`tree-folder-${folder.id}`);
    await annAt.page.shown(`container-editor-${folder.id}`);
    await annAt.page.click("description-toggle");
    await annAt.app.session.sendKeys(await annAt.app.session.findElement('[data-testid="description-input"]'), " And new ones.");
    await barAppearsUnder("description-input", folder.id, (payload: FolderPayload) => ({ ...payload, name: "Archive 2025" }), "team-folder-conflict-bar");

    await annAt.page.click("header-env-select");
    await annAt.page.click(`header-env-option-${environment.id}`);
    await annAt.page.click("header-env-quicklook");
    await annAt.page.click("env-quicklook-edit-environment");
    await annAt.page.shown(`env-editor-${environment.id}`);
    await annAt.app.session.sendKeys(await annAt.app.session.findElement('[data-testid="env-value-0"]'), "-ann");
    await barAppearsUnder(
      "env-value-0",
      environment.id,
      (payload: EnvironmentPayload) => ({ ...payload, variables: [...payload.variables, { ...stage, id: newEntityId(), key: "region", value: "eu" }] }),
      "team-environment-conflict-bar",
    );
  });
});

describe("a folder a teammate deletes under an unsaved edit", () => {
  it("names the folder, who deleted it and when in the bar, not the teammate's own last save of the request inside", async () => {
    const device = await deviceOf(ann);
    const collection = device.createCollection("Archive");
    const folder = device.createFolder(collection.id, "Old orders")!;
    const request = device.createRequest(folder.id, { name: "List orders", url: BASE });
    await device.flush();
    await showCollection(beaAt, collection.id);
    await beaAt.page.click(`tree-collection-${collection.id}`);
    await beaAt.page.click(`tree-folder-${folder.id}`);
    await beaAt.page.click(`tree-request-${request.id}`);
    await beaAt.app.waitForPage(`document.querySelector('[data-testid="request-url"]')?.value === ${JSON.stringify(BASE)}`);
    // Bea saves the request last, and goes on typing.
    await typeIntoUrl(beaAt, "?mine=1");
    await pressSave(beaAt);
    await storedHolds(request.id, { url: `${BASE}?mine=1` });
    await typeIntoUrl(beaAt, "&more=1");

    // Ann, who has seen that save, deletes the folder.
    await device.pull();
    device.remove(folder.id);
    await device.flush();
    device.dispose();
    await beaAt.page.click("collections-refresh");
    // The members come with the bar, and name Ann once they are there.
    await beaAt.app.waitForPage(`document.querySelector('[data-testid="conflict-deleted"]')?.textContent.includes(" by Ann Alpha on ")`, 30_000);
    expect(await beaAt.page.text("conflict-deleted")).toMatch(/^This request was deleted by someone else\. Deleted with the folder “Old orders” by Ann Alpha on .+\.Keep mineUse theirs$/);
    expect(await urlOf(beaAt)).toBe(`${BASE}?mine=1&more=1`);
    await beaAt.page.screenshotBothThemes("team-deleted-with-folder");
  });
});

describe("a folder's delete the server refuses", () => {
  const tabOpen = (person: Person, id: string) => inPage<boolean>(person, `return document.querySelector('[data-testid="tab-' + arguments[0] + '"]') !== null;`, [id]);

  it("leaves the tabs of the requests inside open, as the folder stays", async () => {
    const device = await deviceOf(ann);
    const collection = device.createCollection("Payouts");
    const folder = device.createFolder(collection.id, "Refunds")!;
    const requests = ["List refunds", "Get refund"].map((name) => device.createRequest(folder.id, { name, url: BASE }));
    await device.flush();
    device.dispose();
    await showCollection(annAt, collection.id);
    await annAt.page.click(`tree-collection-${collection.id}`);
    await annAt.page.click(`tree-folder-${folder.id}`);
    for (const request of requests) await annAt.page.click(`tree-request-${request.id}`);
    await synced(annAt);

    // Bea changes a request inside on a device of hers while Ann's window hears nothing from the
    // server: Ann's delete would take away a change she never saw.
    const beaDevice = await deviceOf(bea);
    await serverHook(server, "POST", "/__test/faults", { fail: { count: 10_000, method: "GET", pathPrefix: `/v1/workspaces/${ann.workspaceId}/items`, status: 503 } });
    beaDevice.updatePayload(requests[1]!.id, { ...(beaDevice.get(requests[1]!.id)!.payload as RequestPayload), url: `${BASE}?b=1` });
    await beaDevice.flush();
    expect(beaDevice.hasPendingChanges(requests[1]!.id)).toBe(false);
    beaDevice.dispose();

    await annAt.page.click(`tree-folder-${folder.id}`);
    await annAt.page.click(`tree-menu-${folder.id}`);
    await annAt.page.click("menu-delete");
    await annAt.page.click("confirm-dialog-confirm");
    await annAt.page.toastShown("“Refunds” was not deleted: someone changed it or something in it since you last synced.", 30_000);
    await annAt.page.shown(`tree-folder-${folder.id}`);
    for (const request of requests) expect(await tabOpen(annAt, request.id), request.id).toBe(true);
  });
});

describe("a role the owner changes while the teammate works", () => {
  const viewOnlyShown = (person: Person) => inPage<boolean>(person, `return document.querySelector('[data-testid="header-view-only"]') !== null;`);
  const saveOffered = (person: Person) => inPage<boolean>(person, `return document.querySelector('[data-testid="request-save"]') !== null;`);

  it("shows view only at the teammate's next pull with the edit kept, and Save again at the pull after the role comes back", async () => {
    const requestId = await sharedRequest("Refunds");
    await typeIntoUrl(beaAt, "?kept=1");

    await ann.api.members.updateRole(ann.workspaceId, bea.userId, "viewer");
    // Nothing is clicked and the window is not left: its own next pull of the items brings the role.
    await beaAt.app.waitForPage(`document.querySelector('[data-testid="header-view-only"]') !== null`, 120_000);
    await beaAt.page.shown("request-view-only");
    expect(await saveOffered(beaAt)).toBe(false);
    expect(await urlOf(beaAt)).toBe(`${BASE}?kept=1`);
    await beaAt.page.screenshotBothThemes("team-demoted-view-only");

    await ann.api.members.updateRole(ann.workspaceId, bea.userId, "editor");
    await beaAt.page.click("collections-refresh");
    await beaAt.app.waitForPage(`document.querySelector('[data-testid="request-save"]') !== null`, 30_000);
    expect(await viewOnlyShown(beaAt)).toBe(false);
    await pressSave(beaAt);
    await storedHolds(requestId, { url: `${BASE}?kept=1` });
  });
});
