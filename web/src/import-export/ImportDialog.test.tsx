import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createKeyOpsClient } from "@velorn/shared/crypto/key-worker-client";
import { NodeKeyOpsWorker } from "@velorn/shared/crypto/testing/node-thread-worker";
import { buildNativeExport, type KeyOps } from "@velorn/shared";
import { dialogActions } from "../settings/dialogs-store";
import { resetTabs, tabsStore } from "../workspace/tabs-store";
import { PASTE_READ_DELAY_MS } from "./ImportDialog";
import { fileOf, mountDialogs, namesOf, USER_ID, WORKSPACE_ID } from "./testing/dialog-fixture";
import { OPENAPI_PETS_YAML, postmanCollectionText, postmanEnvironmentText } from "./testing/import-texts";

const byId = (testId: string) => screen.getByTestId(testId);
const texts = (testIdPrefix: string) => screen.queryAllByTestId(new RegExp(`^${testIdPrefix}\\d+$`)).map((element) => element.textContent);
const toasts = () => screen.queryAllByTestId("toast").map((toast) => ({ text: toast.textContent, tone: toast.getAttribute("data-tone") }));
const drop = (files: File[]) => fireEvent.drop(byId("import-drop"), { dataTransfer: { files, types: ["Files"] } });
const choose = (files: File[]) => fireEvent.change(byId("import-file-input"), { target: { files } });
const paste = (text: string) => {
  fireEvent.paste(byId("import-raw-text"));
  fireEvent.change(byId("import-raw-text"), { target: { value: text } });
};

async function openImport(options: Parameters<typeof mountDialogs>[0] = {}) {
  const fixture = await mountDialogs(options);
  act(() => dialogActions.openImport());
  return fixture;
}

const CURL = "curl -X POST https://api.example.com/orders -H 'Content-Type: application/json' -d '{\"id\":1}'";

beforeEach(() => {
  dialogActions.close();
  resetTabs();
});

describe("the import dialog's sources", () => {
  it("opens on the file tab; pasted text is cleared by switching to files and back; the text tab starts in its box", async () => {
    await openImport();
    const dialog = byId("import-dialog");
    expect(dialog.querySelector(".vn-dialog__title")?.textContent).toBe("Import");
    expect(within(dialog).getByText("Postman collections and environments, OpenAPI 3, cURL, or a Velorn export.")).toBeTruthy();
    expect(byId("import-drop").textContent).toContain("Drop files here");
    expect(byId("import-file-input").getAttribute("accept")).toBe(".json,.yaml,.yml,.txt,.sh");

    fireEvent.mouseDown(byId("import-tab-text"));
    expect(byId("import-raw-text").getAttribute("placeholder")).toBe("Paste a cURL command, or Postman / OpenAPI JSON or YAML");
    expect(document.activeElement).toBe(byId("import-raw-text"));
    paste(CURL);
    await waitFor(() => expect(texts("import-entry-type-")).toEqual(["cURL · 1 request"]));

    fireEvent.mouseDown(byId("import-tab-file"));
    expect(screen.queryByTestId("import-preview")).toBeNull();
    fireEvent.mouseDown(byId("import-tab-text"));
    expect((byId("import-raw-text") as HTMLTextAreaElement).value).toBe("");
    expect(screen.queryByTestId("import-preview")).toBeNull();
  });

  it("reads typed text only once typing pauses, and blank text gives no entry", async () => {
    vi.useFakeTimers();
    try {
      await openImport();
      fireEvent.mouseDown(byId("import-tab-text"));
      const area = byId("import-raw-text");
      for (const typed of ["c", "cu", "cur", "curl", "curl https://example.com"]) {
        fireEvent.change(area, { target: { value: typed } });
        await act(async () => vi.advanceTimersByTime(PASTE_READ_DELAY_MS / 2));
      }
      expect(screen.queryByTestId("import-entry-0")).toBeNull();
      await act(async () => vi.advanceTimersByTime(PASTE_READ_DELAY_MS));
      expect(texts("import-entry-type-")).toEqual(["cURL · 1 request"]);

      fireEvent.change(area, { target: { value: "   \n " } });
      await act(async () => vi.advanceTimersByTime(PASTE_READ_DELAY_MS));
      expect(screen.queryByTestId("import-preview")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("lists dropped files in order, refusing one over 50 MB without reading it", async () => {
    await openImport();
    drop([
      fileOf("shop.postman_collection.json", postmanCollectionText("Shop", 12)),
      fileOf("huge.json", "{}", 60 * 1024 * 1024),
      fileOf("staging.postman_environment.json", postmanEnvironmentText("Staging")),
    ]);
    await waitFor(() => expect(screen.getAllByTestId(/^import-entry-\d+$/)).toHaveLength(3));
    expect(texts("import-entry-type-")).toEqual(["Postman collection · 12 requests", "huge.json", "Postman environment · 1 environment"]);
    expect(within(byId("import-entry-0")).getByText("Shop")).toBeTruthy();
    expect(texts("import-entry-error-")).toEqual(["The file is larger than 50 MB."]);
    expect(byId("import-entry-1").getAttribute("data-state")).toBe("error");
  });

  it("highlights the zone while files are dragged over it, and says so when a drop carries no readable file", async () => {
    await openImport();
    const zone = byId("import-drop");
    fireEvent.dragEnter(zone, { dataTransfer: { types: ["text/uri-list"], files: [] } });
    expect(zone.getAttribute("data-dragging")).toBe("true");
    fireEvent.dragLeave(zone, { relatedTarget: document.body, dataTransfer: { types: ["text/uri-list"], files: [] } });
    expect(zone.getAttribute("data-dragging")).toBeNull();
    fireEvent.dragOver(zone, { dataTransfer: { types: ["text/plain"], files: [] } });
    expect(zone.getAttribute("data-dragging")).toBeNull();
    fireEvent.drop(zone, { dataTransfer: { types: ["text/uri-list"], files: [] } });
    expect(texts("import-entry-error-")).toEqual(["The dropped item couldn’t be read here. Use Choose files to pick it instead."]);
    expect(texts("import-entry-type-")).toEqual(["Dropped item"]);
  });

  describe("with the host reading files dropped from another application", () => {
    let deliver: ((payload: unknown) => void) | null = null;
    const listen = vi.fn(async (_event: string, handler: (payload: unknown) => void) => {
      deliver = handler;
      return () => (deliver = null);
    });
    beforeEach(() => {
      deliver = null;
      window.__VELORN_IPC__ = { invoke: vi.fn(), listen };
    });
    afterAll(() => {
      delete window.__VELORN_IPC__;
    });
    const dropWithoutFiles = () => fireEvent.drop(byId("import-drop"), { dataTransfer: { types: ["text/uri-list", "text/html"], files: [] } });

    it("lists the files the host sends after a drop on the zone, in order", async () => {
      await openImport();
      await waitFor(() => expect(deliver).not.toBeNull());
      expect(listen.mock.calls.at(-1)?.[0]).toBe("drag-drop://files");
      dropWithoutFiles();
      expect(texts("import-entry-type-")).toEqual([]);
      act(() =>
        deliver!([
          { name: "pets.yaml", size: OPENAPI_PETS_YAML.length, text: OPENAPI_PETS_YAML },
          { name: "huge.json", size: 60 * 1024 * 1024, text: null },
          { name: "locked.json", size: 20, text: null },
          { name: "past-the-total.json", size: 40 * 1024 * 1024, text: null, leftOut: true },
        ]),
      );
      await waitFor(() => expect(screen.getAllByTestId(/^import-entry-\d+$/)).toHaveLength(4));
      expect(texts("import-entry-type-")).toEqual(["OpenAPI · 3 requests", "huge.json", "locked.json", "past-the-total.json"]);
      expect(texts("import-entry-error-")).toEqual([
        "The file is larger than 50 MB.",
        "The dropped item couldn’t be read here. Use Choose files to pick it instead.",
        "Not read: the dropped files together are larger than 100 MB.",
      ]);
    });

    it("ignores files dropped elsewhere, and says so when a drop on the zone carried no local file", async () => {
      await openImport();
      await waitFor(() => expect(deliver).not.toBeNull());
      act(() => deliver!([{ name: "elsewhere.json", size: 2, text: "{}" }]));
      dropWithoutFiles();
      act(() => deliver!([]));
      await waitFor(() => expect(texts("import-entry-type-")).toEqual(["Dropped item"]));
      // One drop takes one delivery: a later one without a drop on the zone is not listed.
      act(() => deliver!([{ name: "later.json", size: 2, text: "{}" }]));
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(texts("import-entry-type-")).toEqual(["Dropped item"]);
    });

    it("stops listening when the dialog closes", async () => {
      await openImport();
      await waitFor(() => expect(deliver).not.toBeNull());
      act(() => dialogActions.close());
      expect(deliver).toBeNull();
    });
  });

  it("appends chosen files to those listed, shows an importer's error and warnings, and takes the same file again", async () => {
    await openImport();
    const swagger = fileOf("old.json", JSON.stringify({ swagger: "2.0", info: { title: "Old" } }));
    choose([swagger]);
    await waitFor(() => expect(texts("import-entry-error-")).toEqual(["Swagger 2.0 isn’t supported; convert it to OpenAPI 3 first."]));
    expect((byId("import-file-input") as HTMLInputElement).value).toBe("");

    const withWarnings = JSON.stringify({
      info: { _postman_id: "x", name: "Warned", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
      item: [{ name: "Upload", request: { method: "POST", url: "https://example.com", body: { mode: "graphql", graphql: { query: "{ a }" } } } }],
    });
    choose([fileOf("warned.json", withWarnings)]);
    choose([swagger]);
    await waitFor(() => expect(screen.getAllByTestId(/^import-entry-\d+$/)).toHaveLength(3));
    const warnings = byId("import-entry-warnings-1");
    expect(warnings.tagName).toBe("DETAILS");
    expect(warnings.hasAttribute("open")).toBe(false);
    expect(warnings.querySelector("summary")?.textContent).toMatch(/^\d+ warnings?$/);
    expect(warnings.querySelectorAll("li").length).toBeGreaterThan(0);
    expect(texts("import-entry-error-")).toHaveLength(2);
  });
});

describe("unlocking a sealed export", () => {
  const thread = new NodeKeyOpsWorker("./key-worker-entry.ts");
  const keyOps: KeyOps = createKeyOpsClient(() => thread);
  afterAll(() => thread.stop());

  it("stays locked for an empty or wrong passphrase and opens with the right one", async () => {
    const plain = buildNativeExport("collection", "Vault", "1.0.0", [
      { id: "c", type: "collection", parentId: null, sortKey: "a0", payload: { schemaVersion: 1, name: "Vault" } },
      { id: "r", type: "request", parentId: "c", sortKey: "a0", payload: { schemaVersion: 1, name: "Secret", method: "GET", url: "https://example.com" } },
    ]);
    const sealed = await keyOps.encryptExport(plain, "correct horse battery");
    await openImport({ keyOps });
    choose([fileOf("vault.velorn.json", JSON.stringify(sealed))]);
    await waitFor(() => expect(texts("import-entry-type-")).toEqual(["Velorn (encrypted)"]));
    expect((byId("import-submit") as HTMLButtonElement).disabled).toBe(true);

    const decrypt = vi.spyOn(keyOps, "decryptExport");
    fireEvent.click(byId("import-unlock-0"));
    expect(decrypt).not.toHaveBeenCalled();

    fireEvent.change(byId("import-passphrase-0"), { target: { value: "wrong horse battery" } });
    fireEvent.submit(byId("import-passphrase-0").closest("form")!);
    await waitFor(() => expect(byId("import-entry-0").textContent).toContain("That passphrase is incorrect."), { timeout: 15_000 });
    expect(byId("import-entry-0").getAttribute("data-state")).toBe("locked");
    expect(byId("import-passphrase-0").getAttribute("autocomplete")).toBe("off");

    fireEvent.change(byId("import-passphrase-0"), { target: { value: "correct horse battery" } });
    fireEvent.click(byId("import-unlock-0"));
    await waitFor(() => expect(texts("import-entry-type-")).toEqual(["Velorn · 1 request"]), { timeout: 15_000 });
    expect(within(byId("import-entry-0")).getByText("Vault")).toBeTruthy();
    expect((byId("import-submit") as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("importing", () => {
  it("creates a collection's items in the workspace and toasts the count", async () => {
    const { engine } = await openImport();
    choose([fileOf("shop.json", postmanCollectionText("Shop", 3))]);
    await waitFor(() => expect((byId("import-submit") as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(byId("import-submit"));
    await waitFor(() => expect(screen.queryByTestId("import-dialog")).toBeNull());
    expect(namesOf(engine, "collection")).toEqual(["Shop"]);
    expect(namesOf(engine, "folder")).toEqual(["Orders"]);
    expect(namesOf(engine, "request")).toEqual(["Request 1", "Request 2", "Request 3"]);
    expect(toasts()).toEqual([{ text: "Imported 5 items", tone: "success" }]);
  });

  it("imports OpenAPI YAML pasted as text", async () => {
    const { engine } = await openImport();
    fireEvent.mouseDown(byId("import-tab-text"));
    paste(OPENAPI_PETS_YAML);
    await waitFor(() => expect(texts("import-entry-type-")).toEqual(["OpenAPI · 3 requests"]));
    fireEvent.click(byId("import-submit"));
    await waitFor(() => expect(screen.queryByTestId("import-dialog")).toBeNull());
    expect(namesOf(engine, "collection")).toEqual(["Pet store"]);
    expect(namesOf(engine, "request").sort()).toEqual(["Add a pet", "List pets", "Show a pet"]);
  });

  it("opens a cURL command as an active draft tab and creates no item", async () => {
    const { engine } = await openImport();
    fireEvent.mouseDown(byId("import-tab-text"));
    paste(CURL);
    await waitFor(() => expect((byId("import-submit") as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(byId("import-submit"));
    await waitFor(() => expect(toasts()).toEqual([{ text: "Imported from cURL", tone: "success" }]));
    expect(engine.getSnapshot().items.size).toBe(0);
    const tabs = tabsStore.getState().byWorkspace[WORKSPACE_ID]!;
    expect(tabs.userId).toBe(USER_ID);
    expect(tabs.open).toEqual([tabs.active]);
    expect(tabsStore.getState().drafts[tabs.active!]).toMatchObject({ method: "POST", url: "https://api.example.com/orders" });
  });

  it("shows progress while the items are created and holds the dialog open meanwhile", async () => {
    const { engine } = await openImport();
    choose([fileOf("shop.json", postmanCollectionText("Shop", 3))]);
    await waitFor(() => expect((byId("import-submit") as HTMLButtonElement).disabled).toBe(false));
    // The import waits for the store to send what it made; that send is held here.
    let release!: () => void;
    const sent = new Promise<void>((resolve) => (release = resolve));
    vi.spyOn(engine, "flush").mockReturnValue(sent);
    fireEvent.click(byId("import-submit"));
    const progress = await screen.findByTestId("import-progress");
    expect(progress.getAttribute("aria-label")).toBe("Import progress");
    expect(progress.getAttribute("max")).toBe("5");
    expect(progress.getAttribute("value")).toBe("0");
    expect(byId("import-dialog").getAttribute("aria-busy")).toBe("true");
    expect(screen.getByText("Cancel").closest("button")!.disabled).toBe(true);
    expect((byId("import-choose") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(byId("import-dialog"), { key: "Escape" });
    expect(screen.queryByTestId("import-dialog")).not.toBeNull();
    release();
    await waitFor(() => expect(screen.queryByTestId("import-dialog")).toBeNull());
    expect(namesOf(engine, "request")).toHaveLength(3);
  });

  it("says how many items were made when creating one fails, and keeps what was not imported", async () => {
    const { engine } = await openImport();
    choose([fileOf("a.json", postmanCollectionText("First", 1)), fileOf("b.json", postmanCollectionText("Second", 4))]);
    await waitFor(() => expect(screen.getAllByTestId(/^import-entry-\d+$/)).toHaveLength(2));
    const create = engine.createItem.bind(engine);
    let calls = 0;
    vi.spyOn(engine, "createItem").mockImplementation((...args) => {
      if (++calls === 6) throw new Error("The workspace is gone.");
      return create(...args);
    });
    fireEvent.click(byId("import-submit"));
    await waitFor(() =>
      expect(byId("import-stopped").textContent).toBe("5 items created before the import stopped: The workspace is gone."),
    );
    expect(screen.queryByTestId("import-progress")).toBeNull();
    expect(namesOf(engine, "collection")).toEqual(["First", "Second"]);
    expect(namesOf(engine, "request")).toEqual(["Request 1"]);
    expect(screen.getAllByTestId(/^import-entry-\d+$/)).toHaveLength(1);
    expect(within(byId("import-entry-0")).getByText("Second")).toBeTruthy();
    expect(screen.getByText("Cancel").closest("button")!.disabled).toBe(false);
  });

  it("warns a viewer and keeps Import off", async () => {
    await openImport({ role: "viewer" });
    expect(byId("import-viewer-warning").textContent).toBe("You can view this workspace but not add to it.");
    choose([fileOf("shop.json", postmanCollectionText("Shop", 1))]);
    await waitFor(() => expect(texts("import-entry-type-")).toEqual(["Postman collection · 1 request"]));
    expect((byId("import-submit") as HTMLButtonElement).disabled).toBe(true);
  });
});
