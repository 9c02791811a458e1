import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { favouritesActions, favouritesStore } from "../workspace/favourites-store";
import { tabsStore } from "../workspace/tabs-store";
import { FavouritesPanel } from "./FavouritesPanel";
import { USER_ID, WORKSPACE_ID, mountPanel } from "./testing/panel-harness";

const activeTab = () => tabsStore.getState().byWorkspace[WORKSPACE_ID]?.active ?? null;
const star = (ids: string[]) => act(() => favouritesStore.setState({ owner: { userId: USER_ID, workspaceId: WORKSPACE_ID }, ids: new Set(ids) }));
const rowIds = () => [...screen.getByTestId("favourites-panel").querySelectorAll("[data-testid^=fav-row-]")].map((row) => row.getAttribute("data-testid"));

describe("FavouritesPanel", () => {
  it("lists only starred requests it can read, by name in the user's collation", async () => {
    const { create, createSealed } = await mountPanel(<FavouritesPanel />);
    const collection = await create("collection", { name: "Shop" });
    const zebra = await create("request", { name: "zebra", method: "GET", url: "https://z.test" }, collection);
    const eclair = await create("request", { name: "Éclair", method: "POST", url: "https://e.test" }, collection);
    const apple = await create("request", { name: "apple", method: "DELETE", url: "https://a.test" }, collection);
    await create("request", { name: "Not starred", url: "https://n.test" }, collection);
    const sealed = await createSealed("request");
    expect(screen.getByTestId("favourites-empty").textContent).toBe("Star a request to keep it here.");

    star([collection, zebra, eclair, apple, sealed]);
    // A starred collection and an unreadable request stay out; "É" sorts with "E", not after "z".
    expect(rowIds()).toEqual([`fav-row-${apple}`, `fav-row-${eclair}`, `fav-row-${zebra}`]);
    const row = screen.getByTestId(`fav-row-${eclair}`);
    expect(row.getAttribute("title")).toBe("https://e.test");
    expect(row.textContent).toContain("POST");
    expect(row.textContent).toContain("Éclair");
  });

  it("opens a request on click or Enter and shows it selected; its star un-stars without opening", async () => {
    const toggle = vi.spyOn(favouritesActions, "toggle").mockResolvedValue();
    const { create } = await mountPanel(<FavouritesPanel />);
    const collection = await create("collection", { name: "Shop" });
    const first = await create("request", { name: "A", url: "https://a.test" }, collection);
    const second = await create("request", { name: "B", url: "https://b.test" }, collection);
    star([first, second]);
    fireEvent.click(screen.getByTestId(`fav-row-${first}`));
    expect(activeTab()).toBe(first);
    expect(screen.getByTestId(`fav-row-${first}`).getAttribute("aria-current")).toBe("true");
    fireEvent.keyDown(screen.getByTestId(`fav-row-${second}`), { key: "Enter" });
    expect(activeTab()).toBe(second);

    fireEvent.click(screen.getByTestId(`fav-star-${first}`));
    expect(toggle).toHaveBeenCalledWith(first, expect.any(Function));
    expect(activeTab()).toBe(second);
  });
});
