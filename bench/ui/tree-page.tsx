// Page side of the UI benchmark: the collections tree over a large workspace and a variable input
// full of references, rendered in the real window with the application's own styles.
import { createVariableLookup, type WorkspaceDto, type WorkspaceItemDto } from "@velorn/shared";
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { cryptoReady } from "../../web/src/crypto/start-crypto";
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
import { TREE_ROW_HEIGHT } from "../../web/src/workbench/tree/TreeRow";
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
  // A tree drawing far more rows than its box shows is not scrolled in that box: its stylesheet is missing.
  const inView = Math.ceil(760 / TREE_ROW_HEIGHT);
  if (rows > inView * 3) throw new Error(`the tree drew ${rows} rows for a box of ${inView}: it is drawn without its stylesheet`);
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
  // Layout is part of a keystroke's cost: the mirror must be measured to scroll with the input.
  const figures = await timeKeystrokes(element.querySelector("input")!);
  root.unmount();
  element.remove();
  return { references: 1000, ...figures };
}

/** A JSON body of about 60 lines, a reference on every other line, as a typed body is. */
const JSON_BODY = `{\n${Array.from({ length: 60 }, (_, index) => `  "field${index}": ${index % 2 === 0 ? `"{{var${index % 20}}}"` : `"plain text ${index}"`},`).join("\n")}\n  "last": true\n}`;

/**
 * An open request among ten tabs, and an environment, in the tab strip with the editor of the active
 * tab: its document, preview build, sections and the strip drawn as the workbench draws them.
 */
async function openWorkbench(active: "request" | "environment", section: "params" | "body") {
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
    body: { mode: "raw", rawLanguage: "json", raw: JSON_BODY },
  });
  const environment = engine.createItem("environment", null, {
    name: "Staging",
    variables: Array.from({ length: 30 }, (_, index) => ({ id: id(), key: `env${index}`, value: `https://{{var${index % 20}}}.test/${index}`, description: "", enabled: true, secret: false })),
  })!;
  const requests = items.filter((item) => item.type === "request").slice(0, 9);
  for (const other of requests) tabActions.open(USER_ID, WORKSPACE_ID, other.id);
  tabActions.open(USER_ID, WORKSPACE_ID, request.id);
  tabActions.setSubTab(request.id, section);
  if (active === "environment") tabActions.open(USER_ID, WORKSPACE_ID, environment.id);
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
  const find = <T extends Element>(selector: string, what: string) => {
    const found = element.querySelector<T>(selector);
    if (!found) throw new Error(`${what} is not shown`);
    return found;
  };
  const close = () => {
    root.unmount();
    element.remove();
    engine.dispose();
    resetTabs();
  };
  return { find, close };
}

/** Typing in the URL bar of an open request among ten tabs. */
async function measureRequestKeystrokes() {
  const workbench = await openWorkbench("request", "params");
  const input = workbench.find<HTMLInputElement>('[data-testid="request-url"]', "the request's URL field");
  const figures = await timeKeystrokes(input, 12);
  workbench.close();
  return figures;
}

/** Typing at the end of a line of the request's JSON body, in the code editor as a key would. */
async function measureBodyKeystrokes() {
  const workbench = await openWorkbench("request", "body");
  const content = workbench.find<HTMLElement>('[data-testid="body-raw-editor"] .cm-content', "the body editor");
  content.focus();
  const line = [...content.querySelectorAll(".cm-line")].find((each) => each.textContent?.includes('"field10"'));
  if (!line) throw new Error("the body's tenth field is not drawn");
  getSelection()!.collapse(line, line.childNodes.length);
  await nextFrame();
  const figures = await timeStrokes(() => document.execCommand("insertText", false, "x"), content, 12);
  if (!line.textContent?.includes("x".repeat(12))) throw new Error("the body editor did not take the typed text");
  workbench.close();
  return figures;
}

/** Typing in a value cell of an environment of 30 variables open in its tab. */
async function measureEnvironmentKeystrokes() {
  const workbench = await openWorkbench("environment", "params");
  const input = workbench.find<HTMLInputElement>('[data-testid="env-value-15"]', "the environment's value cell");
  const figures = await timeKeystrokes(input, 12);
  workbench.close();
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
  return timeStrokes(
    () => {
      setter.call(input, input.value + "x");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    },
    input,
    strokes,
  );
}

/**
 * A task after everything a keystroke queued: the code editor takes typed text in, and React renders
 * what it changed, in microtasks. A timer, not a message port, whose messages this engine routes
 * through another process.
 */
const afterQueuedWork = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Each stroke timed from the key to the layout of what it changed, with the work it queued, a frame apart. */
async function timeStrokes(stroke: () => void, laidOut: Element, strokes: number) {
  const times: number[] = [];
  for (let index = 0; index < strokes; index++) {
    const start = performance.now();
    stroke();
    await afterQueuedWork();
    void laidOut.getBoundingClientRect();
    times.push(performance.now() - start);
    await nextFrame();
  }
  times.sort((a, b) => a - b);
  return { medianMs: times[Math.floor(times.length / 2)]!, worstMs: times[times.length - 1]! };
}

declare global {
  interface Window {
    benchUi?: { run(): Promise<unknown>; runRequest(): Promise<unknown>; runEditors(): Promise<unknown> };
  }
}

window.benchUi = {
  async run() {
    await cryptoReady();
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
  async runEditors() {
    return { bodyTyping: await measureBodyKeystrokes(), environmentTyping: await measureEnvironmentKeystrokes() };
  },
};
