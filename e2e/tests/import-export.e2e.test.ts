import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { OPENAPI_PETS_YAML } from "../../web/src/import-export/testing/import-texts.ts";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";

const server = useDevServer();
const exportPassphrase = "seal it with this";
let seeded: SeededWorkbench | null = null;

const postmanCollection = JSON.stringify({
  info: { _postman_id: "e2e-1", name: "Orders API", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
  item: [
    { name: "List orders", request: { method: "GET", url: "{{baseUrl}}/orders" } },
    { name: "Create order", request: { method: "POST", url: "{{baseUrl}}/orders", body: { mode: "raw", raw: '{"id":1}' } } },
  ],
});


afterAll(async () => {
  await seeded?.close();
});

/** Runs in the page and answers the value of `body`. */
const inPage = <T>(running: RunningApp, body: string, args: unknown[] = []) => running.session.execute<T>(body, args);
/** The names shown by the rows of one type, top to bottom. */
const rowNames = (running: RunningApp, type: string) =>
  inPage<string[]>(running, `return [...document.querySelectorAll('[data-testid^="tree-' + arguments[0] + '-"]')].map((row) => row.textContent.trim());`, [type]);
const rowIdNamed = (running: RunningApp, type: string, name: string) =>
  inPage<string | null>(
    running,
    `const row = [...document.querySelectorAll('[data-testid^="tree-' + arguments[0] + '-"]')].find((each) => each.textContent.includes(arguments[1]));
     return row ? row.dataset.testid.slice(arguments[0].length + 6) : null;`,
    [type, name],
  );
const toastTexts = (running: RunningApp) =>
  inPage<string[]>(running, `return [...document.querySelectorAll('[data-testid="toast"]')].map((each) => each.textContent);`);
const entryTypes = (running: RunningApp) =>
  inPage<string[]>(running, `return [...document.querySelectorAll('[data-testid^="import-entry-type-"]')].map((each) => each.textContent);`);

/** Chooses files through the dialog's own file input, as the system's file chooser would hand them over. */
async function chooseFiles(running: RunningApp, files: string[]) {
  const input = await running.session.findElement('[data-testid="import-file-input"]');
  await running.session.sendKeys(input, files.join("\n"));
}

/**
 * Drags a file over the drop zone as the page sees it, a File built in the page (WebDriver cannot drag
 * a file from outside the window), and then, unless told to hold, drops it.
 */
async function dragFile(running: RunningApp, name: string, text: string, events: string[]) {
  await inPage(
    running,
    `const [name, text, events] = arguments;
     const zone = document.querySelector('[data-testid="import-drop"]');
     const data = new DataTransfer();
     data.items.add(new File([text], name, { type: "text/yaml" }));
     for (const type of events) zone.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));`,
    [name, text, events],
  );
}

describe("importing and exporting in the real app", () => {
  it("imports a Postman collection file and an OpenAPI document, seals a collection and imports it into another workspace", async () => {
    seeded = await openSeededWorkbench(server);
    const { app, profile } = seeded;
    const page = pageActions(app);
    await page.shown("collections-empty");

    // A file chosen through the input, and a document dropped on the zone.
    const collectionFile = path.join(profile.saves, "..", "orders.postman_collection.json");
    writeFileSync(collectionFile, postmanCollection);
    await page.click("collections-import");
    await page.shown("import-dialog");
    await chooseFiles(app, [collectionFile]);
    await dragFile(app, "pets.yaml", OPENAPI_PETS_YAML, ["dragenter", "dragover"]);
    await app.waitForPage(`document.querySelector('[data-testid="import-drop"]').dataset.dragging === "true"`);
    await page.screenshotBothThemes("import-dialog-drag-over");
    await dragFile(app, "pets.yaml", OPENAPI_PETS_YAML, ["drop"]);
    await waitFor("both entries", async () => ((await entryTypes(app)).length === 2 ? true : undefined));
    expect(await entryTypes(app)).toEqual(["Postman collection · 2 requests", "OpenAPI · 3 requests"]);
    await page.screenshotBothThemes("import-dialog-preview");
    await page.click("import-submit");
    await waitFor("the dialog to close", async () => ((await inPage<boolean>(app, `return !document.querySelector('[data-testid="import-dialog"]');`)) ? true : undefined));
    await waitFor("the imported collections", async () => ((await rowNames(app, "collection")).length === 2 ? true : undefined));
    expect((await rowNames(app, "collection")).sort()).toEqual(["Orders API", "Pet store"]);
    const ordersId = (await rowIdNamed(app, "collection", "Orders API"))!;
    await page.click(`tree-toggle-${ordersId}`);
    await waitFor("the collection's requests", async () => ((await rowNames(app, "request")).length === 2 ? true : undefined));
    expect(await rowNames(app, "request")).toEqual(["GETList orders", "POSTCreate order"]);
    await waitFor("everything synced", async () => ((await inPage<string>(app, `return document.querySelector('[data-testid="statusbar-sync"]').dataset.status;`)) === "idle" ? true : undefined));

    // A command pasted as text reads at once and shows what it will open.
    await page.click("collections-import");
    await page.click("import-tab-text");
    await page.paste("import-raw-text", "curl -X POST https://api.example.com/orders -H 'Accept: application/json'");
    await inPage(app, `const area = document.querySelector('[data-testid="import-raw-text"]');
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
      setter.call(area, "curl -X POST https://api.example.com/orders -H 'Accept: application/json'");
      area.dispatchEvent(new Event("input", { bubbles: true }));`);
    await waitFor("the pasted command", async () => ((await entryTypes(app))[0] === "cURL · 1 request" ? true : undefined));
    await page.screenshotBothThemes("import-dialog-raw-text");
    await inPage(app, `[...document.querySelectorAll('[data-testid="import-dialog"] button')].find((button) => button.textContent === "Cancel").click();`);
    await waitFor("the dialog to close", async () => ((await inPage<boolean>(app, `return !document.querySelector('[data-testid="import-dialog"]');`)) ? true : undefined));

    // The collection sealed with a passphrase; the save lands in the profile's save folder.
    await page.click(`tree-collection-${ordersId}`);
    await page.click(`tree-menu-${ordersId}`);
    await page.click("menu-export");
    await page.shown("export-dialog");
    await page.screenshotBothThemes("export-dialog-postman");
    await page.click("export-format-native");
    await page.click("export-encrypt");
    await page.type("export-passphrase", exportPassphrase);
    await page.type("export-passphrase-confirm", exportPassphrase);
    await page.screenshotBothThemes("export-dialog-sealed");
    await page.click("export-submit");
    const exported = path.join(profile.saves, "OrdersAPI.velorn.json");
    await waitFor("the saved export", async () => (existsSync(exported) ? true : undefined), 30_000);
    expect(readdirSync(profile.saves)).toEqual(["OrdersAPI.velorn.json"]);
    const sealed = JSON.parse(readFileSync(exported, "utf8"));
    expect(sealed).toMatchObject({ format: "velorn", version: 1, encrypted: true, kdf: { alg: "argon2id13" } });
    expect(readFileSync(exported, "utf8")).not.toContain("List orders");
    await waitFor("the export toast", async () => ((await toastTexts(app)).includes("Exported") ? true : undefined));

    // Into another workspace, made here and opened from the header's menu, unlocked with the passphrase.
    await page.click("header-workspace-switcher");
    await page.click("header-workspace-create");
    await page.type("workspace-name-input", "Backoffice");
    await page.click("workspace-name-submit");
    await waitFor("the new workspace", async () => ((await page.text("header-workspace-switcher")).includes("Backoffice") ? true : undefined), 30_000);
    await page.shown("collections-empty");
    await page.click("header-workspace-switcher");
    await page.click("header-workspace-import");
    await page.shown("import-dialog");
    await chooseFiles(app, [exported]);
    await waitFor("the locked entry", async () => ((await entryTypes(app))[0] === "Velorn (encrypted)" ? true : undefined));
    await page.type("import-passphrase-0", "not the passphrase");
    await page.click("import-unlock-0");
    await waitFor("the refusal", async () => ((await page.text("import-entry-0")).includes("That passphrase is incorrect.") ? true : undefined), 30_000);
    await page.screenshotBothThemes("import-dialog-locked");
    await page.type("import-passphrase-0", exportPassphrase);
    await page.click("import-unlock-0");
    await waitFor("the opened entry", async () => ((await entryTypes(app))[0] === "Velorn · 2 requests" ? true : undefined), 30_000);
    await page.click("import-submit");
    await waitFor("the imported collection", async () => ((await rowNames(app, "collection")).length === 1 ? true : undefined));
    expect(await rowNames(app, "collection")).toEqual(["Orders API"]);
    await waitFor("the import toast", async () => ((await toastTexts(app)).includes("Imported 3 items") ? true : undefined));
    const copyId = (await rowIdNamed(app, "collection", "Orders API"))!;
    expect(copyId).not.toBe(ordersId);
    await page.click(`tree-toggle-${copyId}`);
    await waitFor("the copied requests", async () => ((await rowNames(app, "request")).length === 2 ? true : undefined));
    expect(await rowNames(app, "request")).toEqual(["GETList orders", "POSTCreate order"]);
    await page.screenshotBothThemes("import-into-second-workspace");
  });
});
