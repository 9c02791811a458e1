import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import type { RequestPayload } from "@velorn/shared";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { responseStateOf } from "../requests/response-state";
import type { HistoryEntry } from "../platform/history-entry";
import { dialogsStore } from "../settings/dialogs-store";
import { historyEntry } from "../test/local-store-fixtures";
import { installLocalStoreServices } from "../test/page-services";
import { eventually } from "../test/wait-bound";
import { historyActions, historyStore } from "../workspace/history-store";
import { tabsStore } from "../workspace/tabs-store";
import { localDayKey } from "./history-days";
import { HISTORY_ROW_HEIGHT, HistoryPanel } from "./HistoryPanel";
import { USER_ID, WORKSPACE_ID, mountPanel } from "./testing/panel-harness";

const NOW = new Date(2026, 5, 10, 9, 30);
const localIso = (year: number, month: number, day: number, hour: number) => new Date(year, month - 1, day, hour).toISOString();

function show(entries: HistoryEntry[], loaded = true) {
  act(() => historyStore.setState({ owner: { userId: USER_ID, workspaceId: WORKSPACE_ID }, entries, loaded }));
}

const groups = () =>
  [...screen.getByTestId("history-panel").querySelectorAll("[data-testid^=history-group-]")].map((group) => ({
    key: group.getAttribute("data-testid"),
    label: group.querySelector(".vn-history-group__label")?.textContent,
    rows: [...group.querySelectorAll("[data-testid^=history-row-]")].map((row) => row.getAttribute("data-testid")),
  }));

function openMenu(entry: HistoryEntry) {
  fireEvent.keyDown(screen.getByTestId(`history-menu-${entry.id}`), { key: "Enter" });
  return screen.getAllByRole("menuitem").map((item) => item.textContent);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe("HistoryPanel", () => {
  it("shows a skeleton until the history has loaded, then what an empty history means, without Clear", async () => {
    await mountPanel(<HistoryPanel />);
    show([], false);
    expect(screen.getByTestId("history-panel").querySelector(".vn-skeleton")).not.toBeNull();
    show([]);
    expect(screen.getByTestId("history-empty").textContent).toBe("Requests you send appear here. History stays on this device.");
    expect(screen.queryByTestId("history-clear")).toBeNull();
  });

  it("draws only the rows in view of a thousand entries over many days, and the others as the list scrolls to them", async () => {
    await mountPanel(<HistoryPanel />);
    const entries = Array.from({ length: 1000 }, (_, index) => historyEntry(WORKSPACE_ID, { createdAt: localIso(2026, 6, 10 - Math.floor(index / 100), 8) }));
    show(entries);
    const drawn = () => [...screen.getByTestId("history-panel").querySelectorAll("[data-testid^=history-row-]")].map((row) => row.getAttribute("data-testid"));
    expect(drawn().length).toBeLessThan(50);
    expect(drawn()[0]).toBe(`history-row-${entries[0]!.id}`);
    expect(groups()[0]!.label).toBe("Today");

    const list = screen.getByTestId("history-panel").querySelector<HTMLElement>(".vn-panel-list")!;
    list.scrollTop = 995 * HISTORY_ROW_HEIGHT;
    fireEvent.scroll(list);
    expect(drawn()).toContain(`history-row-${entries[999]!.id}`);
    expect(drawn()).not.toContain(`history-row-${entries[0]!.id}`);
    expect(drawn().length).toBeLessThan(50);
    expect(groups().at(-1)!.key).toBe("history-group-2026-06-01");
  });

  it("groups entries under Today, Yesterday and older dates, newest day first", async () => {
    await mountPanel(<HistoryPanel />);
    const today = historyEntry(WORKSPACE_ID, { createdAt: localIso(2026, 6, 10, 0) });
    const yesterdayLate = historyEntry(WORKSPACE_ID, { createdAt: localIso(2026, 6, 9, 23) });
    const yesterdayEarly = historyEntry(WORKSPACE_ID, { createdAt: localIso(2026, 6, 9, 1) });
    const lastYear = historyEntry(WORKSPACE_ID, { createdAt: localIso(2025, 6, 1, 12) });
    show([today, yesterdayLate, yesterdayEarly, lastYear]);
    const shown = groups();
    expect(shown.map((group) => group.key)).toEqual([
      `history-group-${localDayKey(NOW)}`,
      "history-group-2026-06-09",
      "history-group-2025-06-01",
    ]);
    expect(shown[0]!.label).toBe("Today");
    expect(shown[1]!.label).toBe("Yesterday");
    expect(shown[2]!.label).toMatch(/2025/);
    expect(shown[1]!.rows).toEqual([`history-row-${yesterdayLate.id}`, `history-row-${yesterdayEarly.id}`]);
  });

  it("shows each entry's method, URL, status or Error, and marks failures and statuses from 400 as bad", async () => {
    await mountPanel(<HistoryPanel />);
    const ok = historyEntry(WORKSPACE_ID, { status: 204, createdAt: localIso(2026, 6, 10, 8) });
    const missing = historyEntry(WORKSPACE_ID, { status: 404 });
    const failed = historyEntry(WORKSPACE_ID, { status: null, response: null, error: "dns failure" });
    show([ok, missing, failed]);
    const tone = (entry: HistoryEntry) => screen.getByTestId(`history-row-${entry.id}`).querySelector("[data-tone]")!;
    expect([tone(ok).textContent, tone(ok).getAttribute("data-tone")]).toEqual(["204", "good"]);
    expect([tone(missing).textContent, tone(missing).getAttribute("data-tone")]).toEqual(["404", "bad"]);
    expect([tone(failed).textContent, tone(failed).getAttribute("data-tone")]).toEqual(["Error", "bad"]);
    const row = screen.getByTestId(`history-row-${ok.id}`);
    expect(row.getAttribute("title")).toBe(ok.url);
    expect(row.querySelector(".vn-history-row__url")!.textContent).toBe(ok.url.replace(/^https?:\/\//, ""));
    expect(row.textContent).toContain("GET");
    expect(row.textContent).toMatch(/08.00/);
  });

  it("filters by URL or method, trimmed and whatever the case, and says when nothing matches", async () => {
    await mountPanel(<HistoryPanel />);
    const post = historyEntry(WORKSPACE_ID, { method: "POST", url: "https://api.test/orders" });
    const postUrl = historyEntry(WORKSPACE_ID, { method: "GET", url: "https://api.test/posts/1" });
    const other = historyEntry(WORKSPACE_ID, { method: "DELETE", url: "https://api.test/users/1" });
    show([post, postUrl, other]);
    const filter = screen.getByTestId("history-filter");
    expect(filter.getAttribute("placeholder")).toBe("Filter by URL or method");
    expect(filter.getAttribute("aria-label")).toBe("Filter history");
    expect(filter.getAttribute("spellcheck")).toBe("false");
    const rows = () => [...screen.getByTestId("history-panel").querySelectorAll("[data-testid^=history-row-]")].map((row) => row.getAttribute("data-testid"));

    fireEvent.change(filter, { target: { value: "  PoSt " } });
    expect(rows()).toEqual([`history-row-${post.id}`, `history-row-${postUrl.id}`]);
    fireEvent.change(filter, { target: { value: "  nothing here " } });
    expect(rows()).toEqual([]);
    expect(screen.getByTestId("history-no-match").textContent).toBe("No history matches “nothing here”.");
    fireEvent.change(filter, { target: { value: "   " } });
    expect(rows()).toHaveLength(3);
  });

  it("reopens an entry on click into a new tab that shows the stored response, its kept body read from the local store", async () => {
    const services = installLocalStoreServices();
    try {
      await mountPanel(<HistoryPanel />);
      const entry = historyEntry(WORKSPACE_ID, { name: "List users" });
      show([]);
      await act(() => historyActions.record(USER_ID, entry));
      // The panel holds the entry without its kept body.
      expect(historyStore.getState().entries[0]).not.toHaveProperty("responseBodyPreview");
      fireEvent.click(screen.getByTestId(`history-row-${entry.id}`));
      const tabId = await eventually(() => tabsStore.getState().byWorkspace[WORKSPACE_ID]!.active!);
      expect((tabsStore.getState().drafts[tabId] as RequestPayload).name).toBe("List users");
      expect(responseStateOf(tabId)).toMatchObject({
        status: "done",
        fromHistory: true,
        result: { ok: true, response: { status: 200, bodyBase64: entry.responseBodyPreview } },
      });
    } finally {
      services.close();
    }
  });

  it("offers Save to collection only to editors, which opens the save dialog for the reopened tab", async () => {
    await mountPanel(<HistoryPanel />, { canEditItems: false });
    const entry = historyEntry(WORKSPACE_ID);
    show([entry]);
    expect(openMenu(entry)).toEqual(["Open in new tab", "Delete"]);
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    cleanup();

    await mountPanel(<HistoryPanel />);
    expect(openMenu(entry)).toEqual(["Open in new tab", "Save to collection", "Delete"]);
    fireEvent.click(screen.getByTestId("history-save"));
    const tabId = await eventually(() => tabsStore.getState().byWorkspace[WORKSPACE_ID]!.active!);
    expect(tabId).toMatch(/^draft:/);
    expect(dialogsStore.getState().saveRequest).toEqual({ tabId, mode: "save" });
  });

  it("deletes one entry from its menu, and clears all only after confirming", async () => {
    await mountPanel(<HistoryPanel />);
    const [first, second, third] = [historyEntry(WORKSPACE_ID), historyEntry(WORKSPACE_ID), historyEntry(WORKSPACE_ID)];
    show([first!, second!, third!]);
    openMenu(second!);
    await act(async () => fireEvent.click(screen.getByTestId("history-delete")));
    expect(historyStore.getState().entries.map((entry) => entry.id)).toEqual([first!.id, third!.id]);

    fireEvent.click(screen.getByTestId("history-clear"));
    const dialog = screen.getByTestId("confirm-dialog");
    expect(within(dialog).getByText("Clear all history?")).toBeTruthy();
    expect(dialog.textContent).toContain("Every history entry for this workspace on this device will be deleted. This can't be undone.");
    fireEvent.click(screen.getByTestId("confirm-dialog-cancel"));
    expect(historyStore.getState().entries).toHaveLength(2);

    fireEvent.click(screen.getByTestId("history-clear"));
    expect(screen.getByTestId("confirm-dialog-confirm").textContent).toBe("Clear all");
    await act(async () => fireEvent.click(screen.getByTestId("confirm-dialog-confirm")));
    expect(historyStore.getState().entries).toEqual([]);
    expect(screen.getByTestId("history-empty")).toBeTruthy();
  });
});
