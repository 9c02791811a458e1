import { writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { OPENAPI_PETS_YAML } from "../../web/src/import-export/testing/import-texts.ts";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { dropFilesOn } from "../harness/file-drop.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";

const server = useDevServer();
let seeded: SeededWorkbench | null = null;
afterAll(async () => {
  await seeded?.close();
});

const entryTypes = (app: RunningApp) =>
  app.session.execute<string[]>(`return [...document.querySelectorAll('[data-testid^="import-entry-type-"]')].map((each) => each.textContent);`);
const entryErrors = (app: RunningApp) =>
  app.session.execute<string[]>(`return [...document.querySelectorAll('[data-testid^="import-entry-error-"]')].map((each) => each.textContent);`);

describe("files dropped on the window from another application", () => {
  it("reach the import dialog's zone readable, and never take the window away from the app", async () => {
    seeded = await openSeededWorkbench(server);
    const { app, profile } = seeded;
    const page = pageActions(app);
    await page.shown("collections-empty");
    const pets = path.join(profile.saves, "..", "pets.yaml");
    const notes = path.join(profile.saves, "..", "notes.txt");
    writeFileSync(pets, OPENAPI_PETS_YAML);
    writeFileSync(notes, "nothing to import here");

    await page.click("collections-import");
    await page.shown("import-dialog");
    await dropFilesOn(app, "import-drop", [pets, notes]);
    await waitFor("the dropped files", async () => ((await entryTypes(app)).length === 2 ? true : undefined));
    expect(await entryTypes(app)).toEqual(["OpenAPI · 3 requests", "notes.txt"]);
    expect((await entryErrors(app)).length).toBe(1);
    await page.screenshotBothThemes("file-drop-import-dialog");

    // Dropped outside any drop zone: nothing is read into the page and the page stays where it was.
    await app.session.execute(`[...document.querySelectorAll('[data-testid="import-dialog"] button')].find((button) => button.textContent === "Cancel").click();`);
    await waitFor("the dialog to close", async () => ((await app.session.execute<boolean>(`return !document.querySelector('[data-testid="import-dialog"]');`)) ? true : undefined));
    const before = await app.session.execute<string>("return location.href;");
    await dropFilesOn(app, "collections-empty", [pets]);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(await app.session.execute<string>("return location.href;")).toBe(before);
    await page.shown("collections-empty");
    await app.screenshot("file-drop-outside-zone");
  });
});
