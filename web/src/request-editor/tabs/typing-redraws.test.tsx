// What a keystroke in an open request draws again. Typing must keep up with fast keys among many
// tabs, so the strip and the response pane, which the URL does not change, stay as they are.
import { EditorView } from "@codemirror/view";
import { act, fireEvent, screen } from "@testing-library/react";
import type { RequestPayload } from "@velorn/shared";
import { describe, expect, it, vi } from "vitest";
import { tabActions, tabsStore } from "../../workspace/tabs-store";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../testing/workbench-harness";
import { TabsBar } from "./TabsBar";

const drawn = vi.hoisted(() => ({ tabs: 0, responses: 0, sectionStrips: 0, selects: 0 }));

vi.mock("../../design/ContextMenu", async (load) => {
  const actual = await load<typeof import("../../design/ContextMenu")>();
  // Only the strip's tabs carry a context menu in this tree: each call is one tab drawn.
  return { ContextMenu: (props: Parameters<typeof actual.ContextMenu>[0]) => (drawn.tabs++, actual.ContextMenu(props)) };
});

// The request's section strip is the only strip of tabs in an open request, and the body's language
// the only select of the Body panel: each call is that strip, or that bar, drawn again.
vi.mock("../../design/Tabs", async (load) => {
  const actual = await load<typeof import("../../design/Tabs")>();
  return { ...actual, Tabs: (props: Parameters<typeof actual.Tabs>[0]) => (drawn.sectionStrips++, actual.Tabs(props)) };
});

vi.mock("../../design/Select", async (load) => {
  const actual = await load<typeof import("../../design/Select")>();
  return { ...actual, Select: (props: Parameters<typeof actual.Select>[0]) => (drawn.selects++, actual.Select(props)) };
});

vi.mock("../../response/ResponsePane", async (load) => {
  const actual = await load<typeof import("../../response/ResponsePane")>();
  return { ResponsePane: (props: Parameters<typeof actual.ResponsePane>[0]) => (drawn.responses++, actual.ResponsePane(props)) };
});

describe("typing in an open request among ten tabs", () => {
  it("draws no other tab and no response pane again, and keeps every character", async () => {
    const { engine, mount } = await workbenchHarness();
    const collection = engine.createCollection("Shop");
    const ids = Array.from({ length: 10 }, (_, index) => engine.createRequest(collection.id, { name: `Request ${index}`, url: "https://api.test/" }).id);
    for (const id of ids) tabActions.open(USER_ID, WORKSPACE_ID, id);
    await engine.flush();
    mount(<TabsBar />);
    const url = screen.getByTestId("request-url") as HTMLInputElement;
    const type = (key: string) => act(() => void fireEvent.change(url, { target: { value: url.value + key } }));

    drawn.tabs = drawn.responses = 0;
    await type("o");
    // The first edit marks its own tab dirty: that tab alone is drawn again.
    expect(drawn).toMatchObject({ tabs: 1, responses: 0 });
    expect(screen.getByTestId(`tab-${ids[9]}`).dataset.dirty).toBe("true");

    drawn.tabs = drawn.responses = 0;
    for (const key of "rders") await type(key);
    expect(drawn).toMatchObject({ tabs: 0, responses: 0 });
    expect(url.value).toBe("https://api.test/orders");
    expect((tabsStore.getState().drafts[ids[9]!] as RequestPayload).url).toBe("https://api.test/orders");
  });

  it("draws neither the section strip nor the body's bar again for a key in the JSON body, whose Beautify then formats the typed text", async () => {
    const { engine, mount } = await workbenchHarness();
    const collection = engine.createCollection("Shop");
    const id = engine.createRequest(collection.id, { name: "Orders", body: { mode: "raw", rawLanguage: "json", raw: '{"a":1}' } }).id;
    tabActions.open(USER_ID, WORKSPACE_ID, id);
    tabActions.setSubTab(id, "body");
    await engine.flush();
    mount(<TabsBar />);
    const view = EditorView.findFromDOM(screen.getByTestId("body-raw-editor"))!;
    const type = (text: string) => act(() => view.dispatch({ changes: { from: view.state.doc.length - 1, insert: text } }));

    // The first edit marks the tab dirty, which is the strip's to show, not the request's sections.
    type(',"b":2');
    drawn.sectionStrips = drawn.selects = drawn.tabs = drawn.responses = 0;
    for (const key of [',"c"', ":", "3"]) type(key);
    expect(drawn).toEqual({ tabs: 0, responses: 0, sectionStrips: 0, selects: 0 });

    act(() => fireEvent.click(screen.getByTestId("body-beautify")));
    const formatted = '{\n  "a": 1,\n  "b": 2,\n  "c": 3\n}';
    expect((tabsStore.getState().drafts[id] as RequestPayload).body.raw).toBe(formatted);
    expect(view.state.doc.toString()).toBe(formatted);
  });
});
