import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import type { HttpSendResult, RequestPayload } from "@velorn/shared";
import { EditorView } from "@codemirror/view";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { responseStateStore } from "../requests/response-state";
import { dialogsStore } from "../settings/dialogs-store";
import { settingsActions } from "../settings/settings-store";
import { settle } from "../sync/testing/engine-fixture";
import { LoopbackServer } from "../test/loopback-http";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { RequestResponseSplit } from "./RequestResponseSplit";
import { TabsBar } from "./tabs/TabsBar";
import { USER_ID, WORKSPACE_ID, workbenchHarness, type HarnessOptions } from "./testing/workbench-harness";
import { urlFocusMark } from "./url-focus-mark";

// The method menu is the URL bar's first part: how often it is drawn tells how often the bar is. The
// header's draws tell the same of the editor around the bar.
const { draws, countingDraws } = vi.hoisted(() => {
  const draws = { methodMenu: 0, header: 0 };
  const countingDraws = async <P extends object,>(component: (props: P) => ReactNode, counted: keyof typeof draws) => {
    const { createElement } = await import("react");
    return (props: P) => {
      draws[counted]++;
      return createElement(component, props);
    };
  };
  return { draws, countingDraws };
});
vi.mock("./RequestHeader", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./RequestHeader")>();
  return { ...actual, RequestHeader: await countingDraws(actual.RequestHeader, "header") };
});
vi.mock("../design/MethodSelect", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../design/MethodSelect")>();
  return { ...actual, MethodSelect: await countingDraws(actual.MethodSelect, "methodMenu") };
});

const server = new LoopbackServer((request) => ({
  status: request.url.startsWith("/missing") ? 404 : 200,
  headers: { "content-type": "application/json" },
  body: JSON.stringify({ path: request.url, method: request.method, body: request.body }),
}));
beforeAll(() => server.start());
afterAll(() => server.close());

/** A saved request under Shop / Orders, opened in its tab with the frame mounted. */
async function openSaved(fields: Record<string, unknown> = {}, options: HarnessOptions = {}) {
  const harness = await workbenchHarness(options);
  const { engine } = harness;
  const collection = engine.createCollection("Shop");
  const folder = engine.createFolder(collection.id, "Orders")!;
  const item = engine.createRequest(folder.id, { name: "List orders", url: `${server.origin}/orders`, ...fields });
  await settle(engine);
  tabActions.open(USER_ID, WORKSPACE_ID, item.id);
  harness.mount(<RequestResponseSplit itemId={item.id} />);
  return { ...harness, id: item.id };
}

async function openDraft(fields: Record<string, unknown> = {}, options: HarnessOptions = {}) {
  const harness = await workbenchHarness(options);
  const id = tabActions.openDraft(USER_ID, WORKSPACE_ID, fields)!;
  harness.mount(<RequestResponseSplit itemId={id} />);
  return { ...harness, id };
}

const draftOf = (id: string) => tabsStore.getState().drafts[id] as RequestPayload | undefined;
const urlField = () => screen.getByTestId("request-url") as HTMLInputElement;
const saveButton = () => screen.getByTestId("request-save") as HTMLButtonElement;
const typeUrl = (url: string) => fireEvent.change(urlField(), { target: { value: url } });
const paste = (text: string) => {
  const event = new Event("paste", { bubbles: true, cancelable: true });
  Object.assign(event, { clipboardData: { getData: () => text } });
  act(() => void urlField().dispatchEvent(event));
  return event;
};

describe("request editor frame", () => {
  it("takes a keystroke in the body without drawing the URL bar again, whose cURL paste still builds on the request as it is now", async () => {
    const { id } = await openSaved({ body: { mode: "raw", rawLanguage: "json", raw: '{"a":1}' } });
    act(() => tabActions.setSubTab(id, "body"));
    const view = EditorView.findFromDOM(screen.getByTestId("body-raw-editor"))!;
    draws.methodMenu = 0;
    act(() => view.dispatch({ changes: { from: view.state.doc.length - 1, insert: ',"b":2' } }));
    expect(draftOf(id)?.body.raw).toBe('{"a":1,"b":2}');
    expect(draws.methodMenu).toBe(0);
    // A field the paste keeps, changed while the bar was not drawn again.
    act(() => tabActions.setDraft(id, { ...draftOf(id)!, description: "Kept" }));

    paste(`curl -X POST ${server.origin}/imported`);
    expect(draftOf(id)?.description).toBe("Kept");
    expect(draftOf(id)?.method).toBe("POST");
    expect(draftOf(id)?.url).toBe(`${server.origin}/imported`);
    expect(urlField().value).toBe(`${server.origin}/imported`);
  });

  it("shows where the request lives and renames it in place, keeping an open draft's name in step", async () => {
    const { engine, id } = await openSaved();
    expect(screen.getByTestId("request-crumbs").textContent).toBe("Shop / Orders / List orders");
    typeUrl(`${server.origin}/orders?page=2`);

    fireEvent.click(screen.getByTestId("request-name"));
    const input = screen.getByTestId("request-name-input");
    fireEvent.change(input, { target: { value: "  All orders  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect((engine.get(id)!.payload as RequestPayload).name).toBe("All orders");
    expect(draftOf(id)!.name).toBe("All orders");
    expect(screen.getByTestId("request-name").textContent).toBe("All orders");

    fireEvent.click(screen.getByTestId("request-name"));
    fireEvent.keyDown(screen.getByTestId("request-name-input"), { key: "Escape" });
    expect((engine.get(id)!.payload as RequestPayload).name).toBe("All orders");
  });

  it("enables Save only for real changes of a saved request, and saves them into the item", async () => {
    const { engine, id } = await openSaved();
    expect(saveButton().disabled).toBe(true);
    typeUrl(`${server.origin}/orders/:id?page=2&q`);
    expect(saveButton().disabled).toBe(false);
    const draft = draftOf(id)!;
    expect(draft.params.map((row) => [row.key, row.value])).toEqual([
      ["page", "2"],
      ["q", ""],
    ]);
    expect(draft.pathVariables.map((row) => row.key)).toEqual(["id"]);

    fireEvent.click(saveButton());
    await settle(engine);
    expect((engine.get(id)!.payload as RequestPayload).url).toBe(`${server.origin}/orders/:id?page=2&q`);
    await waitFor(() => expect(draftOf(id)).toBeUndefined());
    expect(saveButton().disabled).toBe(true);

    fireEvent.keyDown(screen.getByTestId("request-save-menu"), { key: "Enter" });
    fireEvent.click(await screen.findByTestId("request-save-as"));
    expect(dialogsStore.getState().saveRequest).toEqual({ tabId: id, mode: "saveAs" });
  });

  it("shows Save busy while the saved change is on its way to the server", async () => {
    const { engine, api } = await openSaved();
    typeUrl("https://api.test/held");
    const release = api.holdNextBatch();
    fireEvent.click(saveButton());
    expect(saveButton().getAttribute("aria-busy")).toBe("true");
    await act(async () => {
      release();
      await settle(engine);
    });
    expect(saveButton().getAttribute("aria-busy")).toBeNull();
    expect(engine.getSnapshot().status).toBe("idle");
  });

  it("keeps Save enabled in a blank draft tab and sends it to the save dialog", async () => {
    const { id } = await openDraft();
    expect(screen.queryByTestId("request-star")).toBeNull();
    expect(screen.queryByTestId("request-save-menu")).toBeNull();
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(saveButton());
    expect(dialogsStore.getState().saveRequest).toEqual({ tabId: id, mode: "save" });
  });

  it("tells a viewer that edits cannot be saved and offers no save group", async () => {
    await openSaved({}, { canEditItems: false });
    expect(screen.queryByTestId("request-view-only")).toBeNull();
    expect((screen.getByTestId("request-name") as HTMLButtonElement).disabled).toBe(true);
    typeUrl(`${server.origin}/other`);
    expect(screen.getByTestId("request-view-only").textContent).toBe("Changes can't be saved (view only)");
    expect(screen.queryByTestId("request-save")).toBeNull();
  });

  it.each([
    { choice: "Keep mine", url: "https://mine.test/" },
    { choice: "Use theirs", url: "" },
  ])("settles a conflict with $choice", async ({ choice, url }) => {
    const { engine, id } = await openSaved({ url: "" });
    typeUrl("https://mine.test/");
    act(() => tabActions.markConflict(id, true));
    expect(screen.getByTestId("request-conflict").textContent).toContain("This request was changed by someone else.");

    fireEvent.click(screen.getByRole("button", { name: choice }));
    await settle(engine);
    expect(screen.queryByTestId("request-conflict")).toBeNull();
    expect(tabsStore.getState().conflicts[id]).toBeUndefined();
    expect((engine.get(id)!.payload as RequestPayload).url).toBe(url);
    await waitFor(() => expect(draftOf(id)).toBeUndefined());
  });

  it("drops the line breaks of a typed or pasted URL", async () => {
    const { id } = await openSaved();
    typeUrl("https://api.test/a\r\n/b\n?x=1");
    expect(draftOf(id)!.url).toBe("https://api.test/a/b?x=1");
    expect(draftOf(id)!.params.map((row) => row.key)).toEqual(["x"]);
  });

  it("replaces the request with a pasted cURL command, keeping its name and scripts", async () => {
    const scripts = { preRequest: "console.log(1)", postResponse: "" };
    const { id } = await openSaved({ scripts, headers: [{ id: "h1", key: "X-Old", value: "1", description: "", enabled: true }] });
    const event = paste(`curl -X PUT https://api.test/items/7 -H 'Content-Type: application/json' -d '{"a":1}'`);
    expect(event.defaultPrevented).toBe(true);
    const draft = draftOf(id)!;
    expect([draft.name, draft.method, draft.url, draft.body.mode, draft.body.raw]).toEqual(["List orders", "PUT", "https://api.test/items/7", "raw", '{"a":1}']);
    expect(draft.headers.map((row) => row.key)).toEqual(["Content-Type"]);
    expect(draft.scripts).toEqual(scripts);
    expect(await screen.findByText("Imported from cURL")).toBeTruthy();
  });

  it("leaves the URL alone when a pasted cURL command cannot be read, and pastes other text normally", async () => {
    const { id } = await openSaved();
    expect(paste("curl -X POST -H 'Accept: */*'").defaultPrevented).toBe(true);
    expect(draftOf(id)).toBeUndefined();
    expect((await screen.findByTestId("toast")).textContent).toBe("The cURL command has no URL.");
    expect((await screen.findByTestId("toast")).dataset.tone).toBe("danger");
    expect(paste("https://plain.test/").defaultPrevented).toBe(false);
  });

  it("sends from the URL bar and shows the answer in the response pane", async () => {
    const { id, sent } = await openSaved();
    typeUrl(`${server.origin}/missing?x=1`);
    fireEvent.click(screen.getByTestId("request-send"));
    expect(await screen.findByTestId("response-status")).toBeTruthy();
    expect(screen.getByTestId("response-status").textContent).toBe("404 Not Found");
    expect(sent.map((spec) => spec.url)).toEqual([`${server.origin}/missing?x=1`]);
    expect(responseStateStore.getState()[id]?.status).toBe("done");
  });

  it("draws only the URL bar of the request again for a send, as it turns Send into Cancel and back", async () => {
    const { id } = await openSaved();
    await screen.findByTestId("response-empty");
    [draws.header, draws.methodMenu] = [0, 0];
    fireEvent.click(screen.getByTestId("request-send"));
    expect(await screen.findByTestId("response-status")).toBeTruthy();
    expect(responseStateStore.getState()[id]?.status).toBe("done");
    expect([draws.header, draws.methodMenu]).toEqual([0, 2]);
  });

  it("turns Send into Cancel while loading, and cancelling drops the tab's response", async () => {
    let answer: (result: HttpSendResult) => void = () => undefined;
    const { id, cancelled } = await openSaved({}, { send: () => new Promise((resolve) => (answer = resolve)) });
    fireEvent.submit(screen.getByTestId("request-urlbar"));
    const cancel = await screen.findByTestId("request-cancel");
    const state = responseStateStore.getState()[id];
    expect(state?.status).toBe("loading");

    fireEvent.click(cancel);
    expect(screen.getByTestId("request-send")).toBeTruthy();
    expect(cancelled).toEqual([state?.status === "loading" ? state.requestId : ""]);
    answer({ ok: false, error: { kind: "cancelled", message: "Request cancelled" } });
    await waitFor(() => expect(screen.getByTestId("response-empty")).toBeTruthy());
    expect(responseStateStore.getState()[id]).toBeUndefined();
  });

  it("sends the active tab with Mod+Enter", async () => {
    const harness = await workbenchHarness();
    tabActions.openDraft(USER_ID, WORKSPACE_ID, { url: `${server.origin}/drafted` });
    harness.mount(<TabsBar />);
    const { sent } = harness;
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(sent.map((spec) => spec.url)).toEqual([`${server.origin}/drafted`]));
  });

  it("counts params with path variables, and headers with the hidden ones of the preview build", async () => {
    await openSaved({
      headers: [
        { id: "h1", key: "X-One", value: "1", description: "", enabled: true },
        { id: "h2", key: "X-Off", value: "1", description: "", enabled: false },
      ],
      auth: { type: "bearer", token: "t0k" },
    });
    typeUrl("https://api.test/users/:id?page=2");
    expect(screen.getByTestId("request-tab-params").textContent).toBe("Params(2)");
    // X-One, then Authorization from the auth and the automatic User-Agent, Accept, Accept-Encoding, Connection… as built.
    const headers = screen.getByTestId("request-tab-headers").textContent!;
    expect(Number(/\((\d+)\)/.exec(headers)![1])).toBeGreaterThanOrEqual(5);
    fireEvent.mouseDown(screen.getByTestId("request-tab-headers"));
    fireEvent.click(await screen.findByTestId("headers-hidden-toggle"));
    expect(screen.getByTestId("headers-hidden-authorization").textContent).toContain("Bearer t0k");
  });

  it("masks a secret variable's value in the automatic headers it went into", async () => {
    const harness = await workbenchHarness();
    const variables = [{ id: "v1", key: "token", value: "s3cret-value", description: "", enabled: true, secret: true }];
    const collection = harness.engine.createItem("collection", null, { name: "Shop", variables })!;
    const item = harness.engine.createRequest(collection.id, { name: "Me", url: `${server.origin}/me`, auth: { type: "bearer", token: "{{token}}" } });
    await settle(harness.engine);
    tabActions.open(USER_ID, WORKSPACE_ID, item.id);
    harness.mount(<RequestResponseSplit itemId={item.id} />);
    fireEvent.mouseDown(screen.getByTestId("request-tab-headers"));
    fireEvent.click(await screen.findByTestId("headers-hidden-toggle"));
    expect(screen.getByTestId("headers-hidden-authorization").textContent).toBe("AuthorizationBearer ••••••");
    expect(screen.getByTestId("headers-panel").innerHTML).not.toContain("s3cret-value");
  });

  it("focuses the URL field of a request marked for typing, once", async () => {
    const harness = await workbenchHarness();
    const collection = harness.engine.createCollection("Shop");
    const item = harness.engine.createRequest(collection.id, { name: "New Request" });
    urlFocusMark.set(item.id);
    tabActions.open(USER_ID, WORKSPACE_ID, item.id);
    harness.mount(<RequestResponseSplit itemId={item.id} />);
    await waitFor(() => expect(document.activeElement).toBe(urlField()));
    expect(urlFocusMark.take(item.id)).toBe(false);
  });

  it("keeps separate split sizes for the response below and beside the request", async () => {
    localStorage.setItem("vn.layout.workbench-main", JSON.stringify({ "workbench-main-a": 30, "workbench-main-b": 70 }));
    localStorage.setItem("vn.layout.workbench-main-right", JSON.stringify({ "workbench-main-right-a": 60, "workbench-main-right-b": 40 }));
    const firstSize = (id: string) => Number(document.getElementById(`${id}-a`)!.style.flexGrow) * 100;
    act(() => settingsActions.setLayout("below"));
    await openSaved();
    expect(firstSize("workbench-main")).toBeCloseTo(30, 0);
    act(() => settingsActions.setLayout("right"));
    expect(document.getElementById("workbench-main-a")).toBeNull();
    expect(firstSize("workbench-main-right")).toBeCloseTo(60, 0);
    act(() => settingsActions.setLayout("below"));
    expect(firstSize("workbench-main")).toBeCloseTo(30, 0);
  });
});
