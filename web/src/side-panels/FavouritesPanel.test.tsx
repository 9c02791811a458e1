import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { favouritesActions, favouritesStore } from "../workspace/favourites-store";
import { resetTabs, tabActions, tabsStore } from "../workspace/tabs-store";
import { FavouritesPanel } from "./FavouritesPanel";
import { USER_ID, WORKSPACE_ID, mountPanel } from "./testing/panel-harness";

const activeTab = () => tabsStore.getState().byWorkspace[WORKSPACE_ID]?.active ?? null;
const star = (ids: string[]) => act(() => favouritesStore.setState({ owner: { userId: USER_ID, workspaceId: WORKSPACE_ID }, ids: new Set(ids) }));
const rowIds = () => [...screen.getByTestId("favourites-panel").querySelectorAll("[data-testid^=fav-row-]")].map((row) => row.getAttribute("data-testid"));

beforeEach(async () => {
  resetTabs();
  await tabActions.hydrate(USER_ID, WORKSPACE_ID);
});

describe("FavouritesPanel", () => {
  it("lists only starred requests it can read, by name in the user's collation", async () => {
    const { ids, load } = await mountPanel(<FavouritesPanel />, {
      items: [
        { type: "collection", payload: { name: "Shop" } },
        { type: "request", payload: { name: "zebra", method: "GET", url: "https://z.test" } },
        { type: "request", payload: { name: "Éclair", method: "POST", url: "https://e.test" } },
        { type: "request", payload: { name: "apple", method: "DELETE", url: "https://a.test" } },
        { type: "request", payload: {}, sealed: true },
        { type: "request", payload: { name: "Not starred", url: "https://n.test" } },
      ],
    });
    await load();
    const [collection, zebra, eclair, apple, sealed] = ids as [string, string, string, string, string];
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
    const { ids, load } = await mountPanel(<FavouritesPanel />, {
      items: [
        { type: "request", payload: { name: "A", url: "https://a.test" } },
        { type: "request", payload: { name: "B", url: "https://b.test" } },
      ],
    });
    await load();
    const [first, second] = ids as [string, string];
    star([first, second]);
    fireEvent.click(screen.getByTestId(`fav-row-${first}`));
    expect(activeTab()).toBe(first);
    expect(screen.getByTestId(`fav-row-${first}`).getAttribute("aria-current")).toBe("true");
    fireEvent.keyDown(screen.getByTestId(`fav-row-${second}`), { key: "Enter" });
    expect(activeTab()).toBe(second);

    fireEvent.click(screen.getByTestId(`fav-star-${first}`));
    expect(toggle).toHaveBeenCalledWith(first);
    expect(activeTab()).toBe(second);
  });
});
