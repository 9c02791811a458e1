import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { responseStateOf, responseStateStore } from "../requests/response-state";
import { useShortcuts } from "../settings/use-shortcuts";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../request-editor/testing/workbench-harness";
import { LoopbackServer } from "../test/loopback-http";
import { favouritesStore } from "../workspace/favourites-store";
import { recentActions } from "../workspace/recent-store";
import { tabsStore } from "../workspace/tabs-store";
import { HeaderSearch } from "./HeaderSearch";
import { INDEX_SLICE_LEAST } from "./use-search-index";
import { eventually } from "../test/wait-bound";

const server = new LoopbackServer();
beforeAll(() => server.start());
afterAll(() => server.close());

/** Another part of the workbench that offers the send shortcut, as the editors' tabs bar does. */
function EditorSendShortcut({ onSend }: { onSend: () => void }) {
  useShortcuts({ send: onSend });
  return null;
}

async function mountPalette() {
  const { engine, mount } = await workbenchHarness();
  const petStore = engine.createCollection("Pet Store");
  const outer = engine.createFolder(petStore.id, "Outer")!;
  const inner = engine.createFolder(outer.id, "Inner")!;
  const ids = {
    petStore: petStore.id,
    outer: outer.id,
    inner: inner.id,
    listPets: engine.createRequest(petStore.id, { name: "List pets", method: "GET", url: `${server.origin}/pets` }).id,
    adoptPet: engine.createRequest(inner.id, { name: "Adopt pet", method: "POST", url: `${server.origin}/pets/adopt` }).id,
    feed: engine.createRequest(outer.id, { name: "Feed", method: "PUT", url: `${server.origin}/feed` }).id,
    environment: engine.createItem("environment", null, { name: "Pets env" })!.id,
  };
  const sends: string[] = [];
  mount(
    <>
      <HeaderSearch />
      <EditorSendShortcut onSend={() => sends.push("editor")} />
    </>,
  );
  return { engine, ids, sends };
}

const input = () => screen.getByTestId("search-input") as HTMLInputElement;
const openByKeyboard = () => act(() => void fireEvent.keyDown(window, { key: "k", ctrlKey: true }));
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });
const press = (key: string, init: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(input(), { key, ...init });
const options = () => screen.queryAllByRole("option");
const activeOption = () => options().find((option) => option.getAttribute("aria-selected") === "true");
const openTabs = () => tabsStore.getState().byWorkspace[WORKSPACE_ID];
const sectionTitles = () => screen.queryAllByRole("group").map((group) => group.getAttribute("aria-label"));

beforeEach(() => {
  favouritesStore.setState({ owner: { userId: USER_ID, workspaceId: WORKSPACE_ID }, ids: new Set() });
  recentActions.load(USER_ID, WORKSPACE_ID);
  tabsStore.setState({ byWorkspace: {} });
  responseStateStore.setState({}, true);
  server.seen.length = 0;
});

describe("SearchPalette", () => {
  it("opens from the header button and from Ctrl+K with the input focused", async () => {
    await mountPalette();
    expect(screen.getByTestId("header-search").textContent).toBe("SearchCtrl K");
    fireEvent.click(screen.getByTestId("header-search"));
    expect(screen.getByTestId("search-palette")).toBeTruthy();
    expect(document.activeElement).toBe(input());
    expect(input().placeholder).toBe("Search requests, collections and folders…");
    expect(input().getAttribute("spellcheck")).toBe("false");
    expect(screen.getByRole("dialog", { name: "Search" })).toBeTruthy();
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(screen.queryByTestId("search-palette")).toBeNull();
    openByKeyboard();
    expect(document.activeElement).toBe(input());
  });

  it("shows the filter hint when nothing is typed and nothing is recent or starred", async () => {
    await mountPalette();
    openByKeyboard();
    expect(screen.getByRole("listbox", { name: "Results" }).textContent).toBe("Type to search. Filters: method:POST, in:Collection.");
    expect(screen.getByTestId("search-palette").querySelector("footer")?.textContent).toBe("↑↓ to navigate↵ to open" + "Ctrl↵ to open and send");
  });

  it("lists recent items in their order, then favourites by name, with their location", async () => {
    const { ids } = await mountPalette();
    for (const id of [ids.listPets, ids.adoptPet]) recentActions.touch(USER_ID, WORKSPACE_ID, id);
    // The environment and an id the store does not have are left out.
    favouritesStore.setState({ ids: new Set([ids.outer, ids.environment, "0190dead-0000-7000-8000-000000000000", ids.feed, ids.adoptPet]) });
    openByKeyboard();
    expect(sectionTitles()).toEqual(["Recent", "Favourites"]);
    const [recent, favourites] = screen.getAllByRole("group");
    const rowIds = (group: HTMLElement) => within(group).getAllByRole("option").map((row) => row.dataset.testid);
    expect(rowIds(recent!)).toEqual([`search-result-${ids.adoptPet}`, `search-result-${ids.listPets}`]);
    expect(rowIds(favourites!)).toEqual([`search-result-${ids.adoptPet}`, `search-result-${ids.feed}`, `search-result-${ids.outer}`]);
    const adopt = within(recent!).getByTestId(`search-result-${ids.adoptPet}`);
    expect(adopt.textContent).toBe(`POSTAdopt petPet Store / Outer / Inner${server.origin}/pets/adopt`);
    expect(within(adopt).getByLabelText("Favourite")).toBeTruthy();
    const outer = within(favourites!).getByTestId(`search-result-${ids.outer}`);
    expect(within(outer).getByRole("img", { name: "Folder" })).toBeTruthy();
    expect(outer.textContent).toBe("OuterPet Store");
  });

  it("groups hits into collections and folders, then requests, with the terms marked", async () => {
    const { ids } = await mountPalette();
    openByKeyboard();
    type("pet");
    expect(sectionTitles()).toEqual(["Collections & folders", "Requests"]);
    const [containers, requests] = screen.getAllByRole("group");
    expect(within(containers!).getAllByRole("option").map((row) => row.dataset.testid)).toContain(`search-result-${ids.petStore}`);
    const collectionRow = screen.getByTestId(`search-result-${ids.petStore}`);
    expect(within(collectionRow).getByRole("img", { name: "Collection" })).toBeTruthy();
    const adopt = within(requests!).getByTestId(`search-result-${ids.adoptPet}`);
    expect(adopt.textContent).toContain("Pet Store / Outer / Inner");
    expect([...adopt.querySelectorAll("mark")].map((mark) => mark.textContent)).toEqual(["pet", "Pet", "pet"]);
  });

  it("puts a request whose whole name is typed first, whatever its case, so that Enter opens it", async () => {
    const { engine, mount } = await workbenchHarness();
    const accounts = engine.createCollection("Accounts API");
    // The longer names score higher: the word is in their URLs as well.
    for (const [name, path] of [["List users", "/users"], ["Search users", "/search/users"]]) engine.createRequest(accounts.id, { name, method: "GET", url: server.origin + path });
    const exact = engine.createRequest(accounts.id, { name: "Users", method: "GET", url: `${server.origin}/v1/accounts` }).id;
    mount(<HeaderSearch />);
    openByKeyboard();
    for (const typed of ["users", "USERS "]) {
      type(typed);
      expect(options()[0]!.dataset.testid).toBe(`search-result-${exact}`);
      expect(options()).toHaveLength(3);
    }
    press("Enter");
    expect(openTabs()?.active).toBe(exact);
  });

  it("says so when nothing matches, quoting the trimmed query", async () => {
    await mountPalette();
    openByKeyboard();
    type("  zebra  ");
    expect(screen.getByTestId("search-empty").textContent).toBe("Nothing matches “zebra”.");
    type("/");
    expect(screen.getByTestId("search-empty").textContent).toBe("Nothing matches “/”.");
  });

  it("moves the active row with the arrow keys, never past either end", async () => {
    await mountPalette();
    openByKeyboard();
    type("method:get method:post method:put");
    const names = () => options().map((row) => row.textContent);
    expect(options()).toHaveLength(3);
    expect(activeOption()).toBe(options()[0]);
    const steps: Array<[string, number]> = [
      ["ArrowUp", 0],
      ["ArrowDown", 1],
      ["ArrowDown", 2],
      ["ArrowDown", 2],
      ["ArrowUp", 1],
    ];
    for (const [key, expected] of steps) {
      press(key);
      expect(activeOption()?.textContent).toBe(names()[expected]);
      expect(input().getAttribute("aria-activedescendant")).toBe(activeOption()?.id);
    }
    // A new query starts again from its first row.
    type("method:put");
    expect(activeOption()).toBe(options()[0]);
  });

  it("opens the active row in a tab with Enter and closes", async () => {
    const { ids, sends } = await mountPalette();
    openByKeyboard();
    type("method:post method:put");
    press("ArrowDown");
    press("Enter");
    expect(openTabs()).toEqual({ userId: USER_ID, open: [ids.feed], active: ids.feed });
    expect(screen.queryByTestId("search-palette")).toBeNull();
    expect(responseStateOf(ids.feed)).toBeUndefined();
    expect(sends).toEqual([]);
  });

  it("opens and sends a request with Ctrl+Enter, leaving the editors' send shortcut alone", async () => {
    const { ids, sends } = await mountPalette();
    openByKeyboard();
    type("adopt");
    press("Enter", { ctrlKey: true });
    expect(openTabs()?.active).toBe(ids.adoptPet);
    expect(screen.queryByTestId("search-palette")).toBeNull();
    await eventually(() => expect(responseStateOf(ids.adoptPet)?.status).toBe("done"));
    expect(server.seen.map((seen) => `${seen.method} ${seen.url}`)).toEqual(["POST /pets/adopt"]);
    expect(sends).toEqual([]);
  });

  it("only opens a folder with Ctrl+Enter", async () => {
    const { ids, sends } = await mountPalette();
    openByKeyboard();
    type("inner");
    expect(activeOption()?.dataset.testid).toBe(`search-result-${ids.inner}`);
    press("Enter", { ctrlKey: true });
    expect(openTabs()?.active).toBe(ids.inner);
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(server.seen).toEqual([]);
    expect(sends).toEqual([]);
  });

  it("follows the mouse and opens a row on click, and sends it when Ctrl is held", async () => {
    const { ids } = await mountPalette();
    openByKeyboard();
    type("method:get method:put");
    const feed = screen.getByTestId(`search-result-${ids.feed}`);
    fireEvent.mouseMove(feed);
    expect(activeOption()).toBe(feed);
    fireEvent.click(feed);
    expect(openTabs()?.active).toBe(ids.feed);
    expect(screen.queryByTestId("search-palette")).toBeNull();

    openByKeyboard();
    type("list");
    fireEvent.click(screen.getByTestId(`search-result-${ids.listPets}`), { ctrlKey: true });
    expect(openTabs()?.open).toEqual([ids.feed, ids.listPets]);
    await eventually(() => expect(server.seen.map((seen) => seen.url)).toEqual(["/pets"]));
  });

  it("starts every opening with an empty query and the first row active", async () => {
    const { ids } = await mountPalette();
    recentActions.touch(USER_ID, WORKSPACE_ID, ids.listPets);
    recentActions.touch(USER_ID, WORKSPACE_ID, ids.feed);
    openByKeyboard();
    press("ArrowDown");
    type("adopt");
    fireEvent.keyDown(input(), { key: "Escape" });
    openByKeyboard();
    expect(input().value).toBe("");
    expect(activeOption()?.dataset.testid).toBe(`search-result-${ids.feed}`);
  });

  it("keeps its index in step with the workspace while closed", async () => {
    const { engine, ids } = await mountPalette();
    await act(async () => {
      engine.rename(ids.feed, "Groom");
      engine.move(ids.listPets, ids.inner, null);
      engine.remove(ids.adoptPet);
    });
    openByKeyboard();
    type("groom");
    expect(options().map((row) => row.dataset.testid)).toEqual([`search-result-${ids.feed}`]);
    expect(options()[0]?.textContent).toBe(`PUTGroomPet Store / Outer${server.origin}/feed`);
    type("list");
    expect(screen.getByTestId(`search-result-${ids.listPets}`).textContent).toContain("Pet Store / Outer / Inner");
    type("adopt");
    expect(screen.getByTestId("search-empty")).toBeTruthy();
  });

  it("answers from what is indexed while a large workspace is indexed in parts, and loses no rename made meanwhile", async () => {
    // A clock that moves a millisecond each time it is read: each part then stops after the same
    // number of items, however fast the machine is.
    let now = 0;
    const clock = vi.spyOn(performance, "now").mockImplementation(() => (now += 1));
    try {
      const { engine, mount } = await workbenchHarness();
      const shelf = engine.createCollection("Shelf");
      const books = Array.from({ length: INDEX_SLICE_LEAST * 6 }, (_, n) => engine.createRequest(shelf.id, { name: `Book ${n}`, method: "GET", url: `${server.origin}/books` }).id);
      const first = books[0]!;
      const last = books.at(-1)!;
      mount(<HeaderSearch />);
      openByKeyboard();
      type(`book ${books.length - 1}`);
      expect(screen.getByTestId("search-indexing").textContent).toBe("Still indexing this workspace: more may match.");
      expect(screen.queryByTestId(`search-result-${last}`)).toBeNull();
      await act(async () => {
        engine.rename(first, "Atlas");
        engine.rename(last, "Encyclopaedia");
      });
      await eventually(() => expect(screen.queryByTestId("search-indexing")).toBeNull());
      type("encyclopaedia");
      expect(options().map((row) => row.dataset.testid)).toEqual([`search-result-${last}`]);
      type("atlas");
      expect(options().map((row) => row.dataset.testid)).toEqual([`search-result-${first}`]);
      type(`book ${books.length - 1}`);
      expect(screen.queryByTestId(`search-result-${last}`)).toBeNull();
      type("book 1");
      expect(options().length).toBeGreaterThan(0);
    } finally {
      clock.mockRestore();
    }
  });
});
