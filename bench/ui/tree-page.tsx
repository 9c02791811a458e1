// Page side of the UI benchmark: the collections tree over a large workspace and a variable input
// full of references, rendered in the real window with the application's own styles.
import { createVariableLookup, type WorkspaceDto, type WorkspaceItemDto } from "@velorn/shared";
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { startCrypto } from "../../web/src/crypto/start-crypto";
import { ToastProvider } from "../../web/src/design/Toast";
import { TooltipProvider } from "../../web/src/design/Tooltip";
import { VariableContextProvider } from "../../web/src/editor/variable-context";
import { VariableInput } from "../../web/src/editor/VariableInput";
import { readableEngine, readableEnvelope } from "../../web/src/sync/testing/readable-payloads";
import { ScriptedItemsApi } from "../../web/src/sync/testing/scripted-items-api";
import { BridgeContext } from "../../web/src/platform/bridge-context";
import { createDesktopBridge } from "../../web/src/platform/desktop-bridge";
import { TabsBar } from "../../web/src/request-editor/tabs/TabsBar";
import { CollectionsTree } from "../../web/src/workbench/tree/CollectionsTree";
import { resetTabs, tabActions } from "../../web/src/workspace/tabs-store";
import { treeExpansionKey } from "../../web/src/workbench/tree/use-tree-expansion";
import { WorkbenchContext } from "../../web/src/workbench/workbench-context";

const WORKSPACE_ID = "0190dddd-0000-7000-8000-000000000004";
const USER_ID = "0190bbbb-0000-7000-8000-000000000002";
const BIG_FOLDER = "0190eeee-0000-7000-8000-00000000f000";

let serial = 0;
const id = () => `0190ffff-0000-7000-8000-${(serial++).toString(16).padStart(12, "0")}`;

/** 100 collections × 10 folders × 9 requests, and one more folder holding 1,000 requests. */
function workspaceItems(collections = 100, bigFolder = 1000): WorkspaceItemDto[] {
  const items: WorkspaceItemDto[] = [];
  const add = (itemId: string, type: WorkspaceItemDto["type"], parentId: string | null, collectionId: string | null, index: number, payload: object) =>
    items.push({
      id: itemId,
      workspaceId: WORKSPACE_ID,
      type,
      parentId,
      collectionId,
      sortKey: `a${index.toString(36).padStart(4, "0")}`,
      payload: readableEnvelope({ schemaVersion: 1, ...payload }),
      version: 1,
      seq: items.length + 1,
      deleted: false,
      updatedAt: "2026-01-01T00:00:00.000Z",
      updatedBy: USER_ID,
    });
  let first = "";
  for (let c = 0; c < collections; c++) {
    const collection = id();
    first ||= collection;
    add(collection, "collection", null, null, c, { name: `Collection ${c}` });
    for (let f = 0; f < 10; f++) {
      const folder = id();
      add(folder, "folder", collection, collection, f, { name: `Folder ${f}` });
      for (let r = 0; r < 9; r++) add(id(), "request", folder, collection, r, { name: `Request ${r}`, method: "GET", url: `https://api.test/${c}/${f}/${r}` });
    }
  }
  add(BIG_FOLDER, "folder", first, first, 99, { name: "Big folder" });
  for (let r = 0; r < bigFolder; r++) add(id(), "request", BIG_FOLDER, first, r, { name: `Bulk ${r}`, method: "POST", url: `https://api.test/bulk/${r}` });
  return items;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

function host(width: number, height: number): HTMLElement {
  const element = document.createElement("div");
  element.style.cssText = `position:fixed;left:0;top:0;width:${width}px;height:${height}px;z-index:9999;display:flex;flex-direction:column;background:var(--vn-color-bg-surface)`;
  document.body.append(element);
  return element;
}

// The tree is what is measured, not the cipher: payloads travel as readable envelopes.
async function measureTree(collections = 100, bigFolder = 1000) {
  const api = new ScriptedItemsApi(WORKSPACE_ID);
  const items = workspaceItems(collections, bigFolder);
  for (const item of items) api.stored.set(item.id, item);
  api.seq = items.length;
  const engine = await readableEngine(WORKSPACE_ID, USER_ID, { api });
  const firstCollection = items[0]!.id;
  localStorage.setItem(treeExpansionKey(WORKSPACE_ID), JSON.stringify([firstCollection]));
  const workspace = { id: WORKSPACE_ID, role: "editor", memberStatus: "active" } as WorkspaceDto;
  const element = host(320, 760);
  const root = createRoot(element);
  const start = performance.now();
  flushSync(() =>
    root.render(
      <ToastProvider>
        <TooltipProvider>
          <WorkbenchContext.Provider
            value={{ workspace, workspaces: [workspace], store: engine, userId: USER_ID, canEditItems: true, canManageWorkspace: false, appVersion: "", openSettings: () => undefined }}
          >
            <CollectionsTree />
          </WorkbenchContext.Provider>
        </TooltipProvider>
      </ToastProvider>,
    ),
  );
  // What React does runs inside flushSync; the frame after it adds style, layout and paint.
  const firstRenderReactMs = performance.now() - start;
  await nextFrame();
  const firstRenderMs = performance.now() - start;
  const toggle = element.querySelector<HTMLButtonElement>(`[data-testid="tree-toggle-${BIG_FOLDER}"]`);
  if (!toggle) throw new Error("the big folder is not shown");
  const expandStart = performance.now();
  flushSync(() => toggle.click());
  const expandReactMs = performance.now() - expandStart;
  await nextFrame();
  const expandMs = performance.now() - expandStart;
  const rows = element.querySelectorAll("[role=treeitem]").length;
  root.unmount();
  element.remove();
  return { items: items.length, firstRenderMs, firstRenderReactMs, expandMs, expandReactMs, rowsDrawn: rows };
}

async function measureKeystrokes() {
  const names = Array.from({ length: 50 }, (_, index) => `var${index}`);
  const lookup = createVariableLookup({ environment: names.map((key) => ({ key, value: `value of ${key}` })) });
  const text = Array.from({ length: 1000 }, (_, index) => `{{${index % 7 === 0 ? "missing" : names[index % 50]}}}/`).join("");
  function Field() {
    const [value, setValue] = useState(text);
    return <VariableInput aria-label="bench" value={value} onChange={(event) => setValue(event.target.value)} />;
  }
  const element = host(900, 40);
  const root = createRoot(element);
  flushSync(() =>
    root.render(
      <VariableContextProvider value={{ lookup }}>
        <Field />
      </VariableContextProvider>,
    ),
  );
  const input = element.querySelector("input")!;
  input.focus();
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  const times: number[] = [];
  for (let stroke = 0; stroke < 40; stroke++) {
    const start = performance.now();
    setter.call(input, input.value + "x");
    input.dispatchEvent(new Event("input", { bubbles: true }));
    // Layout is part of a keystroke's cost: the mirror must be measured to scroll with the input.
    void input.getBoundingClientRect();
    times.push(performance.now() - start);
    await nextFrame();
  }
  root.unmount();
  element.remove();
  times.sort((a, b) => a - b);
  return { references: 1000, medianMs: times[Math.floor(times.length / 2)]!, worstMs: times[times.length - 1]! };
}

/** Typing in the URL bar of an open request among ten tabs: its editor, preview build, sections and tab strip. */
async function measureRequestKeystrokes() {
  resetTabs();
  const api = new ScriptedItemsApi(WORKSPACE_ID);
  const items = workspaceItems(10, 0);
  for (const item of items) api.stored.set(item.id, item);
  api.seq = items.length;
  const engine = await readableEngine(WORKSPACE_ID, USER_ID, { api });
  const collection = engine.createItem("collection", null, {
    name: "Shop",
    variables: Array.from({ length: 20 }, (_, index) => ({ id: id(), key: `var${index}`, value: `value ${index}`, description: "", enabled: true, secret: index === 0 })),
  })!;
  const rows = (prefix: string) => Array.from({ length: 8 }, (_, index) => ({ id: id(), key: `${prefix}${index}`, value: `{{var${index}}}`, description: "", enabled: true }));
  const request = engine.createRequest(collection.id, {
    name: "Orders",
    url: "{{var1}}/orders?page=1",
    headers: rows("X-Header-"),
    auth: { type: "bearer", token: "{{var0}}" },
  });
  const requests = items.filter((item) => item.type === "request").slice(0, 9);
  for (const other of requests) tabActions.open(USER_ID, WORKSPACE_ID, other.id);
  tabActions.open(USER_ID, WORKSPACE_ID, request.id);
  const workspace = { id: WORKSPACE_ID, role: "editor", memberStatus: "active" } as WorkspaceDto;
  const element = host(1280, 800);
  const root = createRoot(element);
  flushSync(() =>
    root.render(
      <BridgeContext.Provider value={createDesktopBridge()}>
        <ToastProvider>
          <TooltipProvider>
            <WorkbenchContext.Provider
              value={{ workspace, workspaces: [workspace], store: engine, userId: USER_ID, canEditItems: true, canManageWorkspace: false, appVersion: "1.0.0", openSettings: () => undefined }}
            >
              <TabsBar />
            </WorkbenchContext.Provider>
          </TooltipProvider>
        </ToastProvider>
      </BridgeContext.Provider>,
    ),
  );
  await nextFrame();
  const input = element.querySelector<HTMLInputElement>('[data-testid="request-url"]');
  if (!input) throw new Error("the request's URL field is not shown");
  const figures = await timeKeystrokes(input, 12);
  root.unmount();
  element.remove();
  engine.dispose();
  resetTabs();
  return figures;
}

/** The floor of any keystroke: a bare controlled input in the same window, with nothing around it. */
async function measureBareKeystrokes() {
  function Field() {
    const [value, setValue] = useState("https://api.test/orders");
    return <input aria-label="bench" value={value} onChange={(event) => setValue(event.target.value)} />;
  }
  const element = host(900, 40);
  const root = createRoot(element);
  flushSync(() => root.render(<Field />));
  const figures = await timeKeystrokes(element.querySelector("input")!);
  root.unmount();
  element.remove();
  return figures;
}

/** Keystrokes at the end of the field, each timed with the layout it causes, a frame apart. */
async function timeKeystrokes(input: HTMLInputElement, strokes = 40) {
  input.focus();
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  const times: number[] = [];
  for (let stroke = 0; stroke < strokes; stroke++) {
    const start = performance.now();
    setter.call(input, input.value + "x");
    input.dispatchEvent(new Event("input", { bubbles: true }));
    void input.getBoundingClientRect();
    times.push(performance.now() - start);
    await nextFrame();
  }
  times.sort((a, b) => a - b);
  return { medianMs: times[Math.floor(times.length / 2)]!, worstMs: times[times.length - 1]! };
}

declare global {
  interface Window {
    benchUi?: { run(): Promise<unknown>; runRequest(): Promise<unknown> };
  }
}

window.benchUi = {
  async run() {
    await startCrypto();
    // The application's own React has rendered screens before the sidebar ever shows; a small tree
    // first puts this page's copy in the same state.
    await measureTree(1, 10);
    const tree = await measureTree();
    const typing = await measureKeystrokes();
    const bareTyping = await measureBareKeystrokes();
    return { tree, typing, bareTyping };
  },
  // Apart from the rest: a slow editor must not push the whole run past the driver's script time-out.
  async runRequest() {
    return { requestTyping: await measureRequestKeystrokes() };
  },
};
