// An item edited here while another device deletes it: the user's version stays on screen until they
// choose, in the item's tab, whether it comes back or goes.
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { RequestPayload } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { TabsBar } from "../request-editor/tabs/TabsBar";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../request-editor/testing/workbench-harness";
import { keepConflict } from "../workspace/kept-sync-events";
import { tabActions, tabsStore } from "../workspace/tabs-store";

const MINE = "https://shop.test/orders?mine";

/** A saved request, its tab open or not; the other device's deletion reaches the server before this device's edit. */
async function deletedWhileEdited(tabOpen: boolean) {
  const harness = await workbenchHarness();
  const { engine, api } = harness;
  engine.onConflict((event) => keepConflict(USER_ID, WORKSPACE_ID, event));
  const collection = engine.createCollection("Shop");
  const request = engine.createRequest(collection.id, { name: "List orders", url: "https://shop.test/orders" });
  await engine.flush();
  if (tabOpen) tabActions.open(USER_ID, WORKSPACE_ID, request.id);
  harness.mount(<TabsBar />);
  api.apply([{ op: "delete", id: request.id, baseVersion: api.stored.get(request.id)!.version }]);

  if (tabOpen) {
    fireEvent.change(screen.getByTestId("request-url"), { target: { value: MINE } });
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
  } else {
    // Renamed from the tree, with no editor open.
    act(() => engine.rename(request.id, "Mine"));
  }
  await act(() => engine.flush());
  await screen.findByTestId("conflict-deleted");
  return { ...harness, collection, request };
}

const openTabs = () => tabsStore.getState().byWorkspace[WORKSPACE_ID]?.open ?? [];
const storedPayload = (api: { stored: Map<string, { payload: { data: string } | null }> }, id: string) => {
  const payload = api.stored.get(id)?.payload;
  return payload ? (JSON.parse(atob(payload.data)) as RequestPayload) : undefined;
};

describe("an item deleted elsewhere while edited here", () => {
  it("keeps its tab and the user's text under the bar, and asks before the tab closes", async () => {
    const { engine, request } = await deletedWhileEdited(true);
    expect(screen.getByTestId("conflict-deleted").textContent).toContain("This request was deleted by someone else.");
    expect(openTabs()).toEqual([request.id]);
    expect((screen.getByTestId("request-url") as HTMLInputElement).value).toBe(MINE);
    expect(engine.get(request.id)).toBeUndefined();

    // Saving has nowhere to go, and closing would lose the text: both say so instead.
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    expect(screen.getByTestId("toast").textContent).toContain("Not saved: someone else deleted it.");
    fireEvent.click(screen.getByTestId(`tab-close-${request.id}`));
    fireEvent.click(await screen.findByTestId("tab-unsaved-cancel"));
    expect(openTabs()).toEqual([request.id]);
  });

  it("Keep mine brings the version back as a new item in the same tab, and later edits go to it", async () => {
    const { engine, api, collection, request } = await deletedWhileEdited(true);
    fireEvent.click(screen.getByTestId("conflict-keep-mine"));
    const [kept] = openTabs();
    expect(kept).not.toBe(request.id);
    expect(tabsStore.getState().byWorkspace[WORKSPACE_ID]?.active).toBe(kept);
    await act(() => engine.flush());
    expect(storedPayload(api, kept!)?.url).toBe(MINE);
    expect(api.stored.get(kept!)?.parentId).toBe(collection.id);
    expect(screen.queryByTestId("conflict-deleted")).toBeNull();

    fireEvent.change(screen.getByTestId("request-url"), { target: { value: `${MINE}&later` } });
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    await act(() => engine.flush());
    expect(storedPayload(api, kept!)?.url).toBe(`${MINE}&later`);
    expect(api.stored.get(request.id)?.deleted).toBe(true);
    expect(openTabs()).toEqual([kept]);
  });

  it("Use theirs accepts the deletion: the tab closes and nothing is sent", async () => {
    const { api } = await deletedWhileEdited(true);
    const sent = api.sentBatches.length;
    fireEvent.click(screen.getByTestId("conflict-use-theirs"));
    await waitFor(() => expect(openTabs()).toEqual([]));
    expect(tabsStore.getState().drafts).toEqual({});
    expect(api.sentBatches.length).toBe(sent);
  });

  it.each(["collection", "environment", "example"] as const)("shows the bar in the editor of a deleted %s", async (type) => {
    const harness = await workbenchHarness();
    const { engine, api } = harness;
    engine.onConflict((event) => keepConflict(USER_ID, WORKSPACE_ID, event));
    const collection = engine.createCollection("Shop");
    const request = engine.createRequest(collection.id, { name: "List orders" });
    const item =
      type === "collection"
        ? collection
        : type === "environment"
          ? engine.createItem("environment", null, { name: "Staging" })!
          : engine.createItem("example", request.id, { name: "Found", request: {}, response: { status: 200 } })!;
    await engine.flush();
    tabActions.open(USER_ID, WORKSPACE_ID, item.id);
    harness.mount(<TabsBar />);
    api.apply([{ op: "delete", id: item.id, baseVersion: api.stored.get(item.id)!.version }]);
    act(() => engine.rename(item.id, "Mine"));
    await act(() => engine.flush());
    expect((await screen.findByTestId("conflict-deleted")).textContent).toContain(`This ${type} was deleted by someone else.`);
    expect(openTabs()).toEqual([item.id]);
  });

  it("keeps the bar and the text, and says why, when an example's request went too", async () => {
    const harness = await workbenchHarness();
    const { engine, api } = harness;
    engine.onConflict((event) => keepConflict(USER_ID, WORKSPACE_ID, event));
    const request = engine.createRequest(engine.createCollection("Shop").id, { name: "List orders" });
    const example = engine.createItem("example", request.id, { name: "Found", request: {}, response: { status: 200 } })!;
    await engine.flush();
    harness.mount(<TabsBar />);
    api.apply([example, request].map((each) => ({ op: "delete" as const, id: each.id, baseVersion: api.stored.get(each.id)!.version })));
    act(() => engine.rename(example.id, "Mine"));
    await act(() => engine.pull());
    await act(() => engine.flush());
    await screen.findByTestId("conflict-deleted");
    fireEvent.click(screen.getByTestId("conflict-keep-mine"));
    expect(screen.getByTestId("toast").textContent).toContain("This example can't be brought back: its request was deleted too.");
    expect([openTabs(), screen.queryByTestId("conflict-deleted") !== null]).toEqual([[example.id], true]);
  });

  it("opens the item's tab with the bar when no editor was open, and Keep mine keeps the edit made elsewhere", async () => {
    const { engine, api, request } = await deletedWhileEdited(false);
    expect(openTabs()).toEqual([request.id]);
    expect(screen.getByTestId(`tab-${request.id}`).title).toBe("Mine");
    fireEvent.click(screen.getByTestId("conflict-keep-mine"));
    await act(() => engine.flush());
    const [kept] = openTabs();
    expect(storedPayload(api, kept!)?.name).toBe("Mine");
  });
});
