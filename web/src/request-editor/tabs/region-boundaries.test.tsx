import { act, fireEvent, screen } from "@testing-library/react";
import type { CollectionPayload, RequestPayload } from "@velorn/shared";
import { useStore } from "zustand";
import { describe, expect, it, vi } from "vitest";
import { responseStateStore, setResponseState, type ResponseState } from "../../requests/response-state";
import { tabActions, tabsStore } from "../../workspace/tabs-store";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../testing/workbench-harness";
import { TabsBar } from "./TabsBar";

// A description this view cannot draw stands for any fault inside one tab's editor.
vi.mock("../../item-editors/MarkdownView", () => ({
  MarkdownView: ({ source }: { source: string }) => {
    if (source === "crafted") throw new RangeError("Maximum call stack size exceeded");
    return <div>{source}</div>;
  },
}));

// A response with the status 599 stands for any response the response view cannot draw.
vi.mock("../../response/ResponsePane", () => ({
  ResponsePane: ({ itemId }: { itemId: string }) => {
    const state = useStore(responseStateStore, (states) => states[itemId]);
    if (state?.status !== "done") return <p>{state ? "Sending" : "No response"}</p>;
    const status = state.result.ok ? state.result.response.status : 0;
    if (status === 599) throw new Error("Unreadable response");
    return <p>{`Status ${status}`}</p>;
  },
}));

const openTabs = () => tabsStore.getState().byWorkspace[WORKSPACE_ID]?.open ?? [];

describe("a tab whose editor fails to draw", () => {
  it("shows what failed in that tab alone, keeps the other tabs' unsaved work, and closes on request", async () => {
    const { engine, mount } = await workbenchHarness({ canEditItems: true });
    const collection = engine.createCollection("Shop");
    engine.updatePayload(collection.id, { ...(collection.payload as CollectionPayload), description: "crafted" });
    const request = engine.createRequest(collection.id, { name: "List" });
    tabActions.open(USER_ID, WORKSPACE_ID, request.id);
    act(() => tabActions.setDraft(request.id, { ...(request.payload as RequestPayload), url: "https://unsaved.test/" }));
    tabActions.open(USER_ID, WORKSPACE_ID, collection.id);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    mount(<TabsBar />);

    const failed = await screen.findByTestId("region-failed");
    expect(failed.textContent).toContain("This tab couldn't be shown");
    expect(failed.textContent).toContain("Maximum call stack size exceeded");
    // The strip is still there, with both tabs, and the other tab's edit is untouched.
    expect(screen.getByTestId(`tab-${request.id}`)).toBeTruthy();
    expect((tabsStore.getState().drafts[request.id] as RequestPayload | undefined)?.url).toBe("https://unsaved.test/");

    fireEvent.click(screen.getByTestId("region-reload"));
    expect(screen.getByTestId("region-failed")).toBeTruthy();

    fireEvent.click(screen.getByTestId("region-close-tab"));
    expect(openTabs()).toEqual([request.id]);
    expect(screen.queryByTestId("region-failed")).toBeNull();
    expect(await screen.findByDisplayValue("https://unsaved.test/")).toBeTruthy();
  });

  it("draws the next send's response in a response region that failed to draw the last one", async () => {
    const { engine, mount } = await workbenchHarness({ canEditItems: true });
    const request = engine.createRequest(engine.createCollection("Shop").id, { name: "List" });
    tabActions.open(USER_ID, WORKSPACE_ID, request.id);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    mount(<TabsBar />);
    await screen.findByText("No response");
    const answer = (status: number): ResponseState =>
      ({ status: "done", receivedAt: 1, result: { ok: true, response: { status } }, scripts: { tests: [] } }) as unknown as ResponseState;
    const send = (requestId: string, status: number) => {
      act(() => setResponseState(request.id, { status: "loading", requestId, startedAt: 0 }));
      act(() => setResponseState(request.id, answer(status)));
    };

    send("first", 599);
    expect(screen.getByTestId("region-failed").textContent).toContain("The response couldn't be shown");
    send("second", 200);
    expect(screen.queryByTestId("region-failed")).toBeNull();
    expect(screen.getByText("Status 200")).toBeTruthy();
  });
});
