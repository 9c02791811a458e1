import type { ExamplePayload } from "@velorn/shared";
import { fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { editorWorkbench } from "../item-editors/testing/editor-workbench";
import type { WorkbenchHarness } from "../request-editor/testing/workbench-harness";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { tabsStore } from "../workspace/tabs-store";
import { exampleBodyLanguage, parseExampleStatus } from "./example-body-language";
import { ExampleEditor } from "./ExampleEditor";

let harness: WorkbenchHarness;
let engine: WorkspaceSyncEngine;

async function workspace(options?: Parameters<typeof editorWorkbench>[0]) {
  harness = await editorWorkbench(options);
  engine = harness.engine;
}

beforeEach(() => workspace());

function example(response: Partial<ExamplePayload["response"]> = {}, request: Partial<ExamplePayload["request"]> = {}) {
  const collection = engine.createCollection("Shop");
  const parent = engine.createRequest(collection.id, { name: "Get order" });
  return engine.createItem("example", parent.id, {
    name: "200 OK",
    request: { method: "GET", url: "{{base}}/orders/1", headers: [{ id: "q1", key: "Accept", value: "application/json" }, { id: "q2", key: "", value: "x" }], ...request },
    response: { status: 200, statusText: "OK", headers: [{ key: "Content-Type", value: "application/json" }], body: '{"id":1}', ...response },
  })!;
}

const mount = (id: string) => harness.mount(<ExampleEditor itemId={id} />);
const draft = (id: string) => tabsStore.getState().drafts[id] as ExamplePayload | undefined;
const field = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;

describe("exampleBodyLanguage", () => {
  it.each([
    [[{ key: "content-type", value: "application/json; charset=utf-8" }], "json"],
    [[{ key: "Content-Type", value: "application/problem+json" }], "json"],
    [[{ key: "CONTENT-TYPE", value: "application/xhtml+xml" }], "xml"],
    [[{ key: "Content-Type", value: "text/html" }], "html"],
    [[{ key: "Content-Type", value: "application/javascript" }], "javascript"],
    [[{ key: "Content-Type", value: "image/png" }], "text"],
    [[], "text"],
    [[{ key: "X-Type", value: "json" }, { key: "content-type", value: "text/plain" }, { key: "Content-Type", value: "application/json" }], "text"],
  ])("%j → %s", (headers, language) => {
    expect(exampleBodyLanguage(headers)).toBe(language);
  });
});

describe("parseExampleStatus", () => {
  it.each([
    ["201", 201],
    ["100", 100],
    ["599", 599],
    ["700", null],
    ["99", null],
    ["99.5", null],
    ["2e2", null],
    ["", null],
  ])("%s → %s", (text, status) => {
    expect(parseExampleStatus(text)).toBe(status);
  });
});

describe("ExampleEditor", () => {
  it("shows the request under its parent and the response, in a split", () => {
    const item = example();
    mount(item.id);
    const root = screen.getByTestId(`example-editor-${item.id}`);
    expect(root.textContent).toContain("Get order / e.g.200 OK");
    expect(field("example-url")).toMatchObject({ value: "{{base}}/orders/1", placeholder: "URL" });
    expect(field("example-url").getAttribute("aria-label")).toBe("Example URL");
    expect(screen.getByTestId("example-tab-headers").textContent).toBe("Headers(1)");
    expect(screen.getByTestId("example-response-tab-headers").textContent).toBe("Headers(1)");
    expect(screen.getByTestId("example-tab-body").getAttribute("aria-selected")).toBe("true");
    expect(screen.getByTestId("example-response-body").textContent).toContain('{"id":1}');
    expect(field("example-status").value).toBe("200");
  });

  it("stores a status only when it is a whole number from 100 to 599", () => {
    const item = example();
    mount(item.id);
    for (const typed of ["700", "99.5", "5"]) {
      fireEvent.change(field("example-status"), { target: { value: typed } });
      expect(draft(item.id)?.response.status ?? 200).toBe(200);
    }
    fireEvent.change(field("example-status"), { target: { value: "201" } });
    expect(draft(item.id)?.response.status).toBe(201);
    fireEvent.change(field("example-status-text"), { target: { value: "Created" } });
    expect(draft(item.id)?.response.statusText).toBe("Created");
    expect(field("example-status-text").maxLength).toBe(200);
  });

  it("drops line breaks from the URL and writes only the request's own fields back", () => {
    const item = example();
    mount(item.id);
    fireEvent.change(field("example-url"), { target: { value: "https://a.test/\r\nx" } });
    expect(draft(item.id)?.request.url).toBe("https://a.test/x");
    expect(Object.keys(draft(item.id)!.request).sort()).toEqual(["body", "headers", "method", "url"]);
  });

  it("keeps the raw body when its mode goes to form-data and back", () => {
    const item = example({}, { body: { mode: "raw", raw: '{"a":1}', rawLanguage: "json" } as never });
    mount(item.id);
    fireEvent.click(screen.getByLabelText("form-data"));
    expect(draft(item.id)?.request.body.mode).toBe("formdata");
    fireEvent.click(screen.getByLabelText("raw"));
    expect(draft(item.id)?.request.body).toMatchObject({ mode: "raw", raw: '{"a":1}' });
    expect(Object.keys(draft(item.id)!.request).sort()).toEqual(["body", "headers", "method", "url"]);
  });

  it("stores edited response headers as pairs", () => {
    const item = example();
    mount(item.id);
    fireEvent.mouseDown(screen.getByTestId("example-response-tab-headers"));
    expect(screen.queryByTestId("example-response-headers-desc-0")).toBeNull();
    fireEvent.change(field("example-response-headers-value-0"), { target: { value: "text/plain" } });
    fireEvent.change(field("example-response-headers-key-1"), { target: { value: "X-Id" } });
    expect(draft(item.id)?.response.headers).toEqual([
      { key: "Content-Type", value: "text/plain" },
      { key: "X-Id", value: "" },
    ]);
  });

  it("shows a binary body as its size, with no editor", () => {
    const png = btoa(String.fromCharCode(...Array.from({ length: 1000 }, (_, at) => at % 256)));
    const item = example({ body: png, bodyEncoding: "base64", headers: [{ key: "Content-Type", value: "image/png" }] });
    mount(item.id);
    // 1000 bytes make 1336 characters of base64 with its padding, which the size counts.
    expect(png).toHaveLength(1336);
    expect(screen.getByTestId("example-binary").textContent).toBe("Binary response body (1002 bytes) — not editable.");
    expect(screen.queryByTestId("example-response-body")).toBeNull();
  });

  it("lets a viewer read every part but not save or rename", async () => {
    await workspace({ canEditItems: false });
    const item = example();
    mount(item.id);
    expect(screen.queryByTestId("example-save")).toBeNull();
    expect((screen.getByTestId("example-name") as HTMLButtonElement).disabled).toBe(true);
    expect(field("example-url").readOnly).toBe(true);
    expect(field("example-status").readOnly).toBe(true);
    expect((screen.getByTestId("example-method") as HTMLButtonElement).disabled).toBe(true);
  });

  it("saves the edited example and renames it at once", () => {
    const item = example();
    mount(item.id);
    const save = screen.getByTestId("example-save") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(field("example-status-text"), { target: { value: "Fine" } });
    fireEvent.click(save);
    expect((engine.get(item.id)!.payload as ExamplePayload).response.statusText).toBe("Fine");
    fireEvent.click(screen.getByTestId("example-name"));
    fireEvent.change(field("example-name-input"), { target: { value: "Found" } });
    fireEvent.keyDown(field("example-name-input"), { key: "Enter" });
    expect((engine.get(item.id)!.payload as ExamplePayload).name).toBe("Found");
  });
});
