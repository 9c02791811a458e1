import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { RequestPayload } from "@velorn/shared";
import { describe, expect, it, vi } from "vitest";
import type { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { dialogActions, dialogsStore } from "../../settings/dialogs-store";
import { MAX_DRAFTS, tabActions, tabsStore } from "../../workspace/tabs-store";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../testing/workbench-harness";
import { TabsBar } from "./TabsBar";

async function mountTabs(requestNames: string[], canEditItems = true) {
  const { engine, mount } = await workbenchHarness({ canEditItems });
  const collection = engine.createCollection("Shop");
  const ids = requestNames.map((name) => engine.createRequest(collection.id, { name }).id);
  for (const id of ids) tabActions.open(USER_ID, WORKSPACE_ID, id);
  mount(<TabsBar />);
  return { engine, ids };
}

const openTabs = () => tabsStore.getState().byWorkspace[WORKSPACE_ID]?.open ?? [];
const activeTab = () => tabsStore.getState().byWorkspace[WORKSPACE_ID]?.active ?? null;
const edit = (engine: WorkspaceSyncEngine, id: string, url: string) =>
  act(() => tabActions.setDraft(id, { ...(engine.get(id)!.payload as RequestPayload), url }));
const toasts = () => screen.queryAllByTestId("toast").map((toast) => [toast.dataset.tone, toast.textContent]);

describe("TabsBar", () => {
  it("draws the open tabs with their names and dirty marks, and activates one on click or Enter", async () => {
    const { engine, ids } = await mountTabs(["List", "Create"]);
    const [list, create] = ids.map((id) => screen.getByTestId(`tab-${id}`));
    expect([list!.title, create!.title]).toEqual(["List", "Create"]);
    expect(create!.getAttribute("aria-selected")).toBe("true");

    await edit(engine, ids[0]!, "https://changed.test/");
    expect(list!.dataset.dirty).toBe("true");
    expect(create!.dataset.dirty).toBe("false");
    fireEvent.click(list!);
    expect(activeTab()).toBe(ids[0]);
    fireEvent.keyDown(create!, { key: "Enter" });
    expect(activeTab()).toBe(ids[1]);
  });

  it("brings the active tab into view once the strip is laid out, not only when the tab becomes active", async () => {
    const sized: ResizeObserverCallback[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: ResizeObserverCallback) {
          sized.push(callback);
        }
        observe() {}
        unobserve() {}
        disconnect() {}
      },
    );
    try {
      const { ids } = await mountTabs(["A", "B", "C"]);
      const active = screen.getByTestId(`tab-${ids[2]}`);
      const scrolled = vi.fn();
      active.scrollIntoView = scrolled;
      screen.getByTestId(`tab-${ids[0]}`).scrollIntoView = () => expect.unreachable("only the active tab is brought into view");
      act(() => sized.forEach((callback) => callback([], {} as ResizeObserver)));
      expect(scrolled).toHaveBeenCalled();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("asks before closing a dirty tab and saves, keeps or drops its edits as answered", async () => {
    const { engine, ids } = await mountTabs(["A", "B", "C"]);
    for (const id of ids) await edit(engine, id, `https://${id}.test/`);

    fireEvent.click(screen.getByTestId(`tab-close-${ids[0]}`));
    const dialog = await screen.findByTestId("tab-unsaved-dialog");
    expect(within(dialog).getByText("Do you want to save changes to “A”?")).toBeTruthy();
    fireEvent.click(screen.getByTestId("tab-unsaved-cancel"));
    expect(openTabs()).toEqual(ids);

    fireEvent.click(screen.getByTestId(`tab-close-${ids[0]}`));
    fireEvent.click(await screen.findByTestId("tab-unsaved-discard"));
    expect(openTabs()).toEqual(ids.slice(1));
    expect(tabsStore.getState().drafts[ids[0]!]).toBeUndefined();
    expect((engine.get(ids[0]!)!.payload as RequestPayload).url).toBe("");

    fireEvent.click(screen.getByTestId(`tab-close-${ids[1]}`));
    fireEvent.click(await screen.findByTestId("tab-unsaved-save"));
    expect(openTabs()).toEqual([ids[2]]);
    expect((engine.get(ids[1]!)!.payload as RequestPayload).url).toBe(`https://${ids[1]}.test/`);
  });

  it("saves the active tab on Mod+S and nothing else", async () => {
    const { engine, ids } = await mountTabs(["A", "B"]);
    await edit(engine, ids[0]!, "https://a.test/");
    await edit(engine, ids[1]!, "https://b.test/");
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    expect((engine.get(ids[1]!)!.payload as RequestPayload).url).toBe("https://b.test/");
    expect((engine.get(ids[0]!)!.payload as RequestPayload).url).toBe("");
  });

  it("asks where a draft tab goes when it is saved by shortcut or from the unsaved-changes dialog", async () => {
    await mountTabs([]);
    let draftId = "";
    act(() => void (draftId = tabActions.openDraft(USER_ID, WORKSPACE_ID, { url: "https://drafted.test/" })!));
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    expect(dialogsStore.getState().saveRequest).toEqual({ tabId: draftId, mode: "save" });
    act(() => dialogActions.close());

    fireEvent.click(screen.getByTestId(`tab-close-${draftId}`));
    fireEvent.click(await screen.findByTestId("tab-unsaved-save"));
    expect(dialogsStore.getState().saveRequest).toEqual({ tabId: draftId, mode: "save" });
    expect(openTabs()).toEqual([draftId]);
  });

  it("closes every clean tab with Close all, leaving the dirty ones", async () => {
    const { engine, ids } = await mountTabs(["A", "B", "C", "D", "E"]);
    await edit(engine, ids[1]!, "https://b.test/");
    await edit(engine, ids[3]!, "https://d.test/");
    fireEvent.contextMenu(screen.getByTestId(`tab-${ids[0]}`));
    fireEvent.click(await screen.findByTestId("tab-menu-close-all"));
    expect(openTabs()).toEqual([ids[1], ids[3]]);
  });

  it("warns instead of opening a 51st unsaved request", async () => {
    await mountTabs([]);
    act(() => {
      for (let count = 0; count < MAX_DRAFTS; count += 1) tabActions.openDraft(USER_ID, WORKSPACE_ID);
    });
    const before = openTabs();
    fireEvent.click(screen.getByTestId("tabs-new"));
    fireEvent.keyDown(window, { key: "t", ctrlKey: true });
    await waitFor(() => expect(toasts()).toEqual(Array(2).fill(["warning", "You can have up to 50 unsaved requests. Save or close some first."])));
    expect(openTabs()).toEqual(before);
  });

  it("duplicates a request into a new draft named as a copy", async () => {
    const { ids } = await mountTabs(["Orders"]);
    fireEvent.contextMenu(screen.getByTestId(`tab-${ids[0]}`));
    fireEvent.click(await screen.findByTestId("tab-menu-duplicate"));
    const copy = activeTab()!;
    expect(copy.startsWith("draft:")).toBe(true);
    expect((tabsStore.getState().drafts[copy] as RequestPayload).name).toBe("Orders Copy");
  });

  it("lets a viewer close a dirty tab without asking, with no way to make new tabs", async () => {
    const { engine, ids } = await mountTabs(["A"], false);
    await edit(engine, ids[0]!, "https://a.test/");
    expect(screen.queryByTestId("tabs-new")).toBeNull();
    fireEvent.contextMenu(screen.getByTestId(`tab-${ids[0]}`));
    await screen.findByTestId("tab-menu-close");
    expect(screen.queryByTestId("tab-menu-duplicate")).toBeNull();
    fireEvent.keyDown(document.activeElement ?? window, { key: "Escape" });
    fireEvent.click(screen.getByTestId(`tab-close-${ids[0]}`));
    expect(openTabs()).toEqual([]);
    expect(screen.queryByTestId("tab-unsaved-dialog")).toBeNull();
  });

  it("drops the tab of an item deleted from the store", async () => {
    const { engine, ids } = await mountTabs(["A", "B"]);
    act(() => engine.remove(ids[0]!));
    await waitFor(() => expect(openTabs()).toEqual([ids[1]]));
  });

  it("keeps the tabs inside a deleted folder until the server accepts the delete, and keeps them all when it refuses", async () => {
    const { engine, api, mount } = await workbenchHarness();
    const folder = engine.createFolder(engine.createCollection("Shop").id, "Old")!;
    const inside = ["A", "B"].map((name) => engine.createRequest(folder.id, { name }).id);
    await engine.flush();
    for (const id of inside) tabActions.open(USER_ID, WORKSPACE_ID, id);
    mount(<TabsBar />);

    // As the server answers a delete that would take away a change this device never saw.
    api.answerBatches((ops) => ops.map((op) => ({ status: "conflict", id: op.id, current: structuredClone(api.stored.get(op.id)!) })));
    act(() => engine.remove(folder.id));
    await act(() => engine.flush());
    expect(engine.get(folder.id)).toBeDefined();
    expect(openTabs()).toEqual(inside);

    const release = api.holdNextBatch();
    act(() => engine.remove(folder.id));
    expect(openTabs()).toEqual(inside);
    release();
    await act(() => engine.flush());
    await waitFor(() => expect(openTabs()).toEqual([]));
  });
});
