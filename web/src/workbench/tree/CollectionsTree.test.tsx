import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { RequestPayload } from "@velorn/shared";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { dialogActions } from "../../settings/dialogs-store";
import type { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../../request-editor/testing/workbench-harness";
import { urlFocusMark } from "../../request-editor/url-focus-mark";
import { favouritesStore } from "../../workspace/favourites-store";
import { tabActions, tabsStore } from "../../workspace/tabs-store";
import { CollectionsTree } from "./CollectionsTree";
import { MoveItemDialog } from "./MoveItemDialog";
import { treeExpansionKey } from "./use-tree-expansion";

async function mountTree(role: "editor" | "viewer" = "editor") {
  const { engine, mount } = await workbenchHarness({ canEditItems: role === "editor", appVersion: "" });
  const view = () => (
    <>
      <CollectionsTree />
      <MoveItemDialog />
    </>
  );
  const result = mount(view());
  return { engine, remount: () => (result.unmount(), mount(view())) };
}

/** Runs an engine edit as React sees a store change, and hands back what it made. */
async function edit<T>(change: () => T): Promise<T> {
  let made!: T;
  await act(async () => {
    made = change();
  });
  return made;
}

const nameOf = (engine: WorkspaceSyncEngine, id: string) => (engine.get(id)?.payload as { name?: string } | undefined)?.name;
const rowIds = () => [...screen.getByTestId("collections-tree").querySelectorAll("[role=treeitem]")].map((row) => row.getAttribute("data-testid"));

beforeEach(() => {
  favouritesStore.setState({ ids: new Set() });
  dialogActions.close();
});

describe("CollectionsTree", () => {
  it("creates a collection from the empty state, named New Collection when the name is emptied", async () => {
    const { engine } = await mountTree();
    expect(screen.getByTestId("collections-empty").textContent).toContain("No collections yet");
    fireEvent.click(screen.getByTestId("collections-empty-create"));
    const input = screen.getByTestId("collections-new-name") as HTMLInputElement;
    expect(input.value).toBe("New Collection");
    fireEvent.change(input, { target: { value: "   " } });
    fireEvent.keyDown(input, { key: "Enter" });
    const [collection] = engine.tree();
    expect(nameOf(engine, collection!.item.id)).toBe("New Collection");
    expect(screen.getByTestId(`tree-collection-${collection!.item.id}`)).toBeTruthy();
  });

  it("renames in place, and changes nothing for the same name or blanks", async () => {
    const { engine } = await mountTree();
    const collection = await edit(() => engine.createCollection("Orders"));
    const rename = vi.spyOn(engine, "rename");
    const row = () => screen.getByTestId(`tree-collection-${collection.id}`);
    for (const typed of ["Orders", "   "]) {
      fireEvent.keyDown(row(), { key: "F2" });
      const input = screen.getByTestId(`tree-rename-${collection.id}`);
      fireEvent.change(input, { target: { value: typed } });
      fireEvent.keyDown(input, { key: "Enter" });
    }
    expect(rename).not.toHaveBeenCalled();
    fireEvent.keyDown(row(), { key: "F2" });
    const input = screen.getByTestId(`tree-rename-${collection.id}`);
    fireEvent.change(input, { target: { value: "  Shop orders " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(nameOf(engine, collection.id)).toBe("Shop orders");
    expect(screen.queryByTestId(`tree-rename-${collection.id}`)).toBeNull();
  });

  it.each([
    ["Escape", "Orders"],
    ["Enter", "Shop orders"],
  ])("gives the focus back to the row after a rename ended with %s", async (key, name) => {
    const { engine } = await mountTree();
    const collection = await edit(() => engine.createCollection("Orders"));
    const row = () => screen.getByTestId(`tree-collection-${collection.id}`);
    act(() => row().focus());
    fireEvent.keyDown(row(), { key: "F2" });
    const input = screen.getByTestId(`tree-rename-${collection.id}`);
    act(() => input.focus());
    fireEvent.change(input, { target: { value: "Shop orders" } });
    fireEvent.keyDown(input, { key });
    expect(nameOf(engine, collection.id)).toBe(name);
    expect(document.activeElement).toBe(row());
  });

  it("marks the tree while the keyboard moves in it, for a ring after a click too", async () => {
    const { engine } = await mountTree();
    const [first] = await edit(() => [engine.createCollection("A"), engine.createCollection("B")]);
    const tree = screen.getByTestId("collections-tree");
    const row = screen.getByTestId(`tree-collection-${first.id}`);
    fireEvent.pointerDown(row);
    act(() => row.focus());
    expect(tree.classList.contains("vn-tree--keyboard")).toBe(false);
    fireEvent.keyDown(row, { key: "ArrowDown" });
    expect(tree.classList.contains("vn-tree--keyboard")).toBe(true);
    fireEvent.pointerDown(row);
    expect(tree.classList.contains("vn-tree--keyboard")).toBe(false);
  });

  it("lists starred collections first, whatever their sort keys", async () => {
    const { engine } = await mountTree();
    const [older, newer] = await edit(() => [engine.createCollection("A"), engine.createCollection("B")]);
    // A new collection goes first, so B leads until A is starred.
    expect(rowIds()).toEqual([`tree-collection-${newer.id}`, `tree-collection-${older.id}`]);
    await act(async () => favouritesStore.setState({ ids: new Set([older.id]) }));
    expect(rowIds()).toEqual([`tree-collection-${older.id}`, `tree-collection-${newer.id}`]);
  });

  it("keeps the rows it expanded for the workspace across a new mount", async () => {
    const { engine, remount } = await mountTree();
    const collection = await edit(() => engine.createCollection("Shop"));
    const request = await edit(() => engine.createRequest(collection.id, { name: "List orders" }));
    expect(screen.queryByTestId(`tree-request-${request.id}`)).toBeNull();
    fireEvent.click(screen.getByTestId(`tree-toggle-${collection.id}`));
    expect(screen.getByTestId(`tree-request-${request.id}`).textContent).toContain("List orders");
    expect(JSON.parse(localStorage.getItem(treeExpansionKey(WORKSPACE_ID))!)).toEqual([collection.id]);
    remount();
    expect(screen.getByTestId(`tree-collection-${collection.id}`).getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByTestId(`tree-request-${request.id}`)).toBeTruthy();
  });

  it("opens the active tab's folders once, and leaves them as the user put them through later edits", async () => {
    const { engine } = await mountTree();
    const { shop, orders, request } = await edit(() => {
      const shop = engine.createCollection("Shop");
      const orders = engine.createFolder(shop.id, "Orders")!;
      return { shop, orders, request: engine.createRequest(orders.id, { name: "List orders" }) };
    });
    await act(async () => tabActions.open(USER_ID, WORKSPACE_ID, request.id));
    expect(screen.getByTestId(`tree-request-${request.id}`)).toBeTruthy();
    fireEvent.click(screen.getByTestId(`tree-toggle-${shop.id}`));
    expect(screen.queryByTestId(`tree-folder-${orders.id}`)).toBeNull();
    await edit(() => engine.createCollection("Billing"));
    await edit(() => engine.rename(request.id, "All orders"));
    expect(screen.getByTestId(`tree-collection-${shop.id}`).getAttribute("aria-expanded")).toBe("false");
  });

  it("moves through the rows from the keyboard with one row in the tab order", async () => {
    const { engine } = await mountTree();
    const { shop, orders, request, billing } = await edit(() => {
      const billing = engine.createCollection("Billing");
      const shop = engine.createCollection("Shop");
      const orders = engine.createFolder(shop.id, "Orders")!;
      return { shop, orders, billing, request: engine.createRequest(orders.id, { name: "List orders" }) };
    });
    const row = (type: string, id: string) => screen.getByTestId(`tree-${type}-${id}`);
    const tabbable = () => [...screen.getByTestId("collections-tree").querySelectorAll("[role=treeitem]")].filter((each) => each.getAttribute("tabindex") === "0");
    expect(tabbable()).toEqual([row("collection", shop.id)]);
    const press = (key: string, extra: Record<string, unknown> = {}) => fireEvent.keyDown(document.activeElement!, { key, ...extra });

    act(() => row("collection", shop.id).focus());
    press("ArrowRight");
    expect(row("collection", shop.id).getAttribute("aria-expanded")).toBe("true");
    press("ArrowRight");
    expect(document.activeElement).toBe(row("folder", orders.id));
    press("ArrowRight");
    press("ArrowDown");
    expect(document.activeElement).toBe(row("request", request.id));
    expect(tabbable()).toEqual([row("request", request.id)]);
    press("ArrowDown");
    expect(document.activeElement).toBe(row("collection", billing.id));
    press("Home");
    expect(document.activeElement).toBe(row("collection", shop.id));
    press("End");
    expect(document.activeElement).toBe(row("collection", billing.id));
    press("ArrowUp");
    press("ArrowLeft");
    expect(document.activeElement).toBe(row("folder", orders.id));
    press("ArrowLeft");
    expect(screen.queryByTestId(`tree-request-${request.id}`)).toBeNull();
    press("ArrowDown");
    press("Enter");
    expect(tabsStore.getState().byWorkspace[WORKSPACE_ID]?.active).toBe(billing.id);

    press("F10", { shiftKey: true });
    expect(within(screen.getByRole("menu")).getAllByRole("menuitem").map((entry) => entry.textContent)).toContain("Add request");
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    // The focus comes back once the menu has gone, a turn after it closes.
    await waitFor(() => expect(document.activeElement).toBe(row("collection", billing.id)));
  });

  it("offers a viewer no way to create", async () => {
    await mountTree("viewer");
    expect(screen.queryByTestId("collections-new")).toBeNull();
    expect(screen.queryByTestId("collections-empty-create")).toBeNull();
    expect(screen.getByTestId("collections-refresh")).toBeTruthy();
  });
});

/** Opens the row's "More actions" menu, chooses the entry and lets the clipboard answer. */
async function choose(itemId: string, entry: string) {
  fireEvent.click(screen.getByTestId(`tree-menu-${itemId}`));
  fireEvent.click(screen.getByTestId(entry));
  await act(async () => undefined);
}

const toasts = () => screen.queryAllByTestId("toast").map((toast) => [toast.getAttribute("data-tone"), toast.textContent]);

describe("a request row's menu", () => {
  const written: string[] = [];
  let clipboardWorks = true;
  beforeEach(() => {
    written.length = 0;
    clipboardWorks = true;
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (text: string) => (clipboardWorks ? void written.push(text) : Promise.reject(new Error("denied"))) },
    });
  });

  /** A collection holding one saved request, shown expanded. */
  async function withRequest(saved: Record<string, unknown>) {
    const mounted = await mountTree();
    const { collection, request } = await edit(() => {
      const collection = mounted.engine.createCollection("Shop");
      return { collection, request: mounted.engine.createRequest(collection.id, { name: "List orders", ...saved }) };
    });
    fireEvent.click(screen.getByTestId(`tree-toggle-${collection.id}`));
    return { ...mounted, request };
  }

  it.each([
    ["menu-copy-link", "Link", (id: string) => `${API_BASE_URL}/app/#/open/${WORKSPACE_ID}/${id}`],
    ["menu-copy-url", "URL", () => "https://shop.test/orders?page={{page}}"],
    ["menu-copy-id", "Request ID", (id: string) => id],
  ])("%s copies the saved request's text and says what was copied", async (entry, what, expected) => {
    const { request } = await withRequest({ url: "https://shop.test/orders?page={{page}}" });
    // An unsaved edit is not what Copy URL hands out: the URL copied is the saved one.
    tabActions.setDraft(request.id, RequestPayload.parse({ ...(request.payload as object), url: "https://draft.test/" }));
    await choose(request.id, entry);
    expect(written).toEqual([expected(request.id)]);
    expect(toasts()).toEqual([["success", `${what} copied`]]);
  });

  it("copies the cURL command of what a send would send, unsaved edits included", async () => {
    const { request } = await withRequest({ method: "GET", url: "https://shop.test/saved" });
    tabActions.setDraft(
      request.id,
      RequestPayload.parse({
        ...(request.payload as object),
        method: "PUT",
        url: "https://shop.test/orders/7",
        headers: [{ id: "h", key: "X-Trace", value: "on", enabled: true }],
        body: { mode: "raw", raw: '{"paid":true}' },
      }),
    );
    await choose(request.id, "menu-copy-curl");
    const lines = written[0]!.split(" \\\n  ");
    expect(lines[0]).toBe("curl https://shop.test/orders/7");
    // The automatic headers a send adds are in it too, with the version a build without one reports.
    expect(lines).toEqual(
      expect.arrayContaining(["-X PUT", "-H 'X-Trace: on'", "-H 'User-Agent: Velorn/0.0.0'", `--data-raw '{"paid":true}'`]),
    );
    expect(toasts()).toEqual([["success", "cURL command copied"]]);
  });

  it("reports a request that cannot be built, and copies nothing", async () => {
    const { request } = await withRequest({ url: "" });
    await choose(request.id, "menu-copy-curl");
    expect(written).toEqual([]);
    expect(toasts()).toEqual([["danger", "URL is empty"]]);
  });

  it("says so when the clipboard refuses the text", async () => {
    const { request } = await withRequest({ url: "https://shop.test/" });
    clipboardWorks = false;
    await choose(request.id, "menu-copy-id");
    expect(toasts()).toEqual([["danger", "Couldn't copy to the clipboard"]]);
  });

  it("opens the same menu on a right click on the row, and none on the tree around the rows", async () => {
    const { request } = await withRequest({ url: "https://shop.test/" });
    fireEvent.contextMenu(screen.getByTestId(`tree-request-${request.id}`), { clientX: 10, clientY: 10 });
    const entries = within(screen.getByRole("menu")).getAllByRole("menuitem").map((entry) => entry.textContent);
    expect(entries).toContain("Copy as cURL");
    expect(screen.getByTestId(`tree-menu-${request.id}`).getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByTestId(`tree-menu-${request.id}`).getAttribute("aria-expanded")).toBe("false");
    fireEvent.contextMenu(screen.getByTestId("collections-tree"), { clientX: 10, clientY: 10 });
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("shows no row's name tooltip while the menu is open, so none covers it", async () => {
    const { request } = await withRequest({ url: "https://shop.test/" });
    const titles = () => [...document.querySelectorAll('[role="treeitem"]')].map((row) => row.getAttribute("title"));
    expect(titles()).toEqual(["Shop", "List orders"]);
    fireEvent.contextMenu(screen.getByTestId(`tree-request-${request.id}`), { clientX: 10, clientY: 10 });
    expect(titles()).toEqual([null, null]);
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    expect(titles()).toEqual(["Shop", "List orders"]);
  });

  it("adds a request that opens in a tab ready for its URL", async () => {
    const { engine, request } = await withRequest({ url: "https://shop.test/" });
    const collectionId = request.parentId!;
    await choose(collectionId, "menu-add-request");
    const added = engine.tree()[0]!.children.find((child) => child.item.id !== request.id)!.item;
    expect(nameOf(engine, added.id)).toBe("New Request");
    expect(tabsStore.getState().byWorkspace[WORKSPACE_ID]?.active).toBe(added.id);
    expect(urlFocusMark.take(added.id)).toBe(true);
  });
});

describe("MoveItemDialog", () => {
  it("blocks the current parent and the item's own descendants, and moves into the chosen container", async () => {
    const { engine } = await mountTree();
    const { shop, outer, inner, other } = await edit(() => {
      const shop = engine.createCollection("Shop");
      const other = engine.createCollection("Other");
      const outer = engine.createFolder(shop.id, "Outer")!;
      const inner = engine.createFolder(outer.id, "Inner")!;
      return { shop, outer, inner, other };
    });
    act(() => dialogActions.openMove(outer.id));
    const dialog = screen.getByTestId("move-dialog");
    expect(within(dialog).getByText("Move “Outer”")).toBeTruthy();
    expect(screen.getByTestId(`move-location-${shop.id}`).getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(within(screen.getByTestId(`move-location-${shop.id}`)).getByRole("button", { name: "Expand" }));
    fireEvent.click(within(screen.getByTestId(`move-location-${outer.id}`)).getByRole("button", { name: "Expand" }));
    expect(screen.getByTestId(`move-location-${inner.id}`).getAttribute("aria-disabled")).toBe("true");
    expect((screen.getByTestId("move-submit") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId(`move-location-${inner.id}`));
    expect((screen.getByTestId("move-submit") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId(`move-location-${other.id}`));
    fireEvent.click(screen.getByTestId("move-submit"));
    expect(engine.get(outer.id)?.parentId).toBe(other.id);
    expect(screen.queryByTestId("move-dialog")).toBeNull();
  });

  it("shows nothing for a deleted item", async () => {
    const { engine } = await mountTree();
    const shop = await edit(() => engine.createCollection("Shop"));
    await edit(() => engine.remove(shop.id));
    act(() => dialogActions.openMove(shop.id));
    expect(screen.queryByTestId("move-dialog")).toBeNull();
  });
});

describe("a tree action that fails", () => {
  const fault = new Error("no order key lies between two equal keys: a1");

  /** A collection holding a folder, shown expanded. */
  async function withFolder() {
    const mounted = await mountTree();
    const { shop, folder, other } = await edit(() => {
      const shop = mounted.engine.createCollection("Shop");
      const other = mounted.engine.createCollection("Other");
      return { shop, other, folder: mounted.engine.createFolder(shop.id, "Orders")! };
    });
    fireEvent.click(screen.getByTestId(`tree-toggle-${shop.id}`));
    return { ...mounted, shop, folder, other };
  }

  it.each([
    ["menu-duplicate", "duplicate", "folder", "Couldn't duplicate the item"],
    ["menu-add-request", "createRequest", "shop", "Couldn't create the request"],
    ["menu-add-folder", "createFolder", "folder", "Couldn't create the folder"],
  ] as const)("%s tells the user why nothing happened", async (entry, method, on, failure) => {
    const mounted = await withFolder();
    vi.spyOn(mounted.engine, method).mockImplementation(() => {
      throw fault;
    });
    const before = mounted.engine.getSnapshot().items.size;
    await choose(mounted[on].id, entry);
    expect(toasts()).toEqual([["danger", `${failure}: ${fault.message}`]]);
    expect(mounted.engine.getSnapshot().items.size).toBe(before);
  });

  it("keeps the move dialog open with the reason when the move throws", async () => {
    const { engine, folder, other } = await withFolder();
    vi.spyOn(engine, "move").mockImplementation(() => {
      throw fault;
    });
    act(() => dialogActions.openMove(folder.id));
    fireEvent.click(screen.getByTestId(`move-location-${other.id}`));
    fireEvent.click(screen.getByTestId("move-submit"));
    await act(async () => undefined);
    expect(toasts()).toEqual([["danger", `Couldn't move the item: ${fault.message}`]]);
    expect(screen.getByTestId("move-dialog")).toBeTruthy();
  });

  it("says so when the item can't be duplicated", async () => {
    const { engine, folder } = await withFolder();
    vi.spyOn(engine, "duplicate").mockReturnValue(null);
    await choose(folder.id, "menu-duplicate");
    expect(toasts()).toEqual([["warning", "This item can't be duplicated."]]);
  });
});
