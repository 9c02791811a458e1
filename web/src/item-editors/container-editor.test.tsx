import type { CollectionPayload, FolderPayload, RequestAuth } from "@velorn/shared";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AuthPanelProps } from "../request-editor/auth/AuthPanel";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { ContainerEditor } from "./ContainerEditor";
import type { WorkbenchHarness } from "../request-editor/testing/workbench-harness";
import { editorWorkbench } from "./testing/editor-workbench";

// The authorization panel has its own tests; here only what the editor hands it counts.
const authPanels: AuthPanelProps[] = [];
vi.mock("../request-editor/auth/AuthPanel", () => ({
  AuthPanel: (props: AuthPanelProps) => {
    authPanels.push(props);
    return <button type="button" data-testid="auth-panel" onClick={() => props.onChange({ type: "bearer", token: "{{token}}" } as RequestAuth)} />;
  },
}));

let harness: WorkbenchHarness;
let engine: WorkspaceSyncEngine;

async function workspace(options?: Parameters<typeof editorWorkbench>[0]) {
  harness = await editorWorkbench(options);
  engine = harness.engine;
}

beforeEach(async () => {
  authPanels.length = 0;
  await workspace();
});

function tree() {
  const collection = engine.createItem("collection", null, {
    name: "Shop",
    description: "",
    auth: { type: "basic", username: "u", password: "p" },
    variables: [
      { id: "v1", key: "base", value: "x", enabled: true },
      { id: "v2", key: "off", value: "y", enabled: false },
      { id: "v3", key: "", value: "z", enabled: true },
    ],
  })!;
  const folder = engine.createItem("folder", collection.id, { name: "Orders" })!;
  return { collection, folder };
}

const mount = (itemId: string) => harness.mount(<ContainerEditor itemId={itemId} />);
const draftOf = <T,>(id: string) => tabsStore.getState().drafts[id] as T | undefined;
const payloadOf = <T,>(id: string) => engine.get(id)!.payload as T;
const tabLabels = () => screen.getAllByRole("tab").map((tab) => tab.textContent);

describe("ContainerEditor", () => {
  it("shows a collection's sections with the count of its counted variables, and a folder's without Variables", () => {
    const { collection, folder } = tree();
    const view = mount(collection.id);
    expect(screen.getByTestId(`container-editor-${collection.id}`)).toBeTruthy();
    expect(screen.getByRole("tablist").getAttribute("aria-label")).toBe("Collection sections");
    expect(tabLabels()).toEqual(["Overview", "Authorization", "Scripts", "Variables(1)"]);
    view.unmount();
    mount(folder.id);
    expect(screen.getByRole("tablist").getAttribute("aria-label")).toBe("Folder sections");
    expect(tabLabels()).toEqual(["Overview", "Authorization", "Scripts"]);
  });

  it("remembers the section per tab, and falls back to the overview for a folder", () => {
    const { collection, folder } = tree();
    tabActions.setSubTab(folder.id, "variables");
    const view = mount(folder.id);
    expect(screen.getByTestId("description-empty")).toBeTruthy();
    view.unmount();
    mount(collection.id);
    fireEvent.mouseDown(screen.getByTestId("container-tab-variables"));
    expect(tabsStore.getState().subTabs[collection.id]).toBe("variables");
    expect(screen.getByText(/Collection variables are shared with everyone in this workspace/).textContent).toBe(
      "Collection variables are shared with everyone in this workspace and can be used in every request of this collection as {{name}}. Environment variables with the same name take precedence.",
    );
    expect((screen.getByTestId("colvars-key-0") as HTMLInputElement).value).toBe("base");
  });

  it("edits into the unsaved document only, and Save writes it", async () => {
    const { collection } = tree();
    mount(collection.id);
    const save = screen.getByTestId("container-save") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.click(screen.getByTestId("description-toggle"));
    const input = screen.getByTestId("description-input") as HTMLTextAreaElement;
    expect([input.maxLength, input.placeholder]).toEqual([10_000, "Describe this collection or folder. Markdown is supported."]);
    fireEvent.change(input, { target: { value: "# Shop" } });
    expect(draftOf<CollectionPayload>(collection.id)?.description).toBe("# Shop");
    expect(payloadOf<CollectionPayload>(collection.id).description).toBe("");
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    expect(payloadOf<CollectionPayload>(collection.id).description).toBe("# Shop");
    fireEvent.click(screen.getByTestId("description-toggle"));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Shop");
  });

  it("renames at once, in the item and in its unsaved document", async () => {
    const { folder } = tree();
    mount(folder.id);
    act(() => tabActions.setDraft(folder.id, { ...payloadOf<FolderPayload>(folder.id), description: "draft" }));
    fireEvent.click(screen.getByTestId("container-name"));
    const input = screen.getByTestId("container-name-input") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "Checkout" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(payloadOf<FolderPayload>(folder.id).name).toBe("Checkout");
    expect(draftOf<FolderPayload>(folder.id)).toMatchObject({ name: "Checkout", description: "draft" });
    expect(screen.getByTestId("container-name").textContent).toBe("Checkout");
  });

  it("hands the auth panel the document's auth, inheritance for folders only, and what the folder inherits", () => {
    const { collection, folder } = tree();
    tabActions.setSubTab(folder.id, "auth");
    tabActions.setSubTab(collection.id, "auth");
    const view = mount(folder.id);
    expect(authPanels.at(-1)).toMatchObject({ auth: { type: "inherit" }, allowInherit: true, readOnly: false, itemId: folder.id });
    expect(authPanels.at(-1)!.resolved).toMatchObject({ auth: { type: "basic", username: "u" }, source: { id: collection.id } });
    fireEvent.click(screen.getByTestId("auth-panel"));
    expect(draftOf<FolderPayload>(folder.id)?.auth).toEqual({ type: "bearer", token: "{{token}}" });
    act(() => authPanels.at(-1)!.onOpenSource(collection.id));
    expect(tabsStore.getState().byWorkspace[engine.workspaceId]?.active).toBe(collection.id);
    view.unmount();
    mount(collection.id);
    expect(authPanels.at(-1)).toMatchObject({ auth: { type: "basic" }, allowInherit: false, readOnly: false });
  });

  it("is read-only for viewers", async () => {
    await workspace({ canEditItems: false });
    const { collection } = tree();
    tabActions.setSubTab(collection.id, "auth");
    const view = mount(collection.id);
    expect(authPanels.at(-1)).toMatchObject({ readOnly: true });
    view.unmount();
    tabActions.setSubTab(collection.id, "variables");
    mount(collection.id);
    expect(screen.queryByTestId("container-save")).toBeNull();
    expect((screen.getByTestId("container-name") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTestId("colvars-key-0") as HTMLInputElement).readOnly).toBe(true);
    expect(screen.queryByTestId("colvars-delete-0")).toBeNull();
    fireEvent.mouseDown(screen.getByTestId("container-tab-overview"));
    expect(screen.queryByTestId("description-toggle")).toBeNull();
    expect(screen.getByTestId("description-empty").textContent).toBe("No description.");
  });

  it("says how to begin a blank description to editors", () => {
    const { collection } = tree();
    mount(collection.id);
    expect(screen.getByTestId("description-empty").textContent).toBe("Add a description (Markdown supported).");
  });

  it("opens http(s) links of the description through the opener and shows its refusal", async () => {
    await workspace({
      openUrl: async (url) => {
        if (url.startsWith("http:")) throw "Not allowed to open this URL";
      },
    });
    const { collection } = tree();
    engine.updatePayload(collection.id, { ...payloadOf<CollectionPayload>(collection.id), description: "[docs](https://docs.test/) [plain](http://plain.test/) [mail](mailto:a@b.test)" });
    mount(collection.id);
    const { opened } = harness;
    fireEvent.click(screen.getByText("docs"));
    fireEvent.click(screen.getByText("mail"));
    expect(opened).toEqual(["https://docs.test/"]);
    expect(screen.queryByTestId("toast")).toBeNull();
    fireEvent.click(screen.getByText("plain"));
    await waitFor(() => expect(screen.getByTestId("toast").textContent).toContain("Couldn't open the link: Not allowed to open this URL"));
    expect(screen.getByTestId("toast").dataset.tone).toBe("danger");
  });

  it("draws nothing for an item without a readable document", () => {
    const { collection } = tree();
    engine.remove(collection.id);
    mount(collection.id);
    expect(screen.queryByTestId(`container-editor-${collection.id}`)).toBeNull();
  });
});

describe("the conflict bar", () => {
  function conflicted(withDraft: boolean) {
    const { collection } = tree();
    if (withDraft) tabActions.setDraft(collection.id, { ...payloadOf<CollectionPayload>(collection.id), description: "mine" });
    tabActions.markConflict(collection.id, true);
    mount(collection.id);
    expect(screen.getByTestId("conflict-bar").textContent).toContain("This collection was changed by someone else.");
    return collection.id;
  }

  it("Keep mine sends the unsaved document over theirs and clears the mark", () => {
    const id = conflicted(true);
    const keepMine = vi.spyOn(engine, "keepMine");
    fireEvent.click(screen.getByTestId("conflict-keep-mine"));
    expect(keepMine.mock.calls[0]?.slice(0, 2)).toEqual([id, expect.objectContaining({ description: "mine" })]);
    expect(payloadOf<CollectionPayload>(id).description).toBe("mine");
    expect(tabsStore.getState().conflicts[id]).toBeUndefined();
    expect(screen.queryByTestId("conflict-bar")).toBeNull();
  });

  it("Keep mine without an unsaved document only clears the mark", () => {
    const id = conflicted(false);
    const keepMine = vi.spyOn(engine, "keepMine");
    fireEvent.click(screen.getByTestId("conflict-keep-mine"));
    expect(keepMine).not.toHaveBeenCalled();
    expect(tabsStore.getState().conflicts[id]).toBeUndefined();
  });

  it("Use theirs drops the unsaved document and the mark", () => {
    const id = conflicted(true);
    fireEvent.click(screen.getByTestId("conflict-use-theirs"));
    expect(draftOf(id)).toBeUndefined();
    expect(tabsStore.getState().conflicts[id]).toBeUndefined();
    expect(payloadOf<CollectionPayload>(id).description).toBe("");
    expect(screen.getByTestId("description-empty")).toBeTruthy();
  });
});
