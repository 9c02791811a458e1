// Page side of the UI benchmark: the collections tree over a large workspace, and the fields whose
// keystrokes are timed, rendered in the real window with the application's own styles.
import { createVariableLookup, paramsFromUrl, type WorkspaceDto, type WorkspaceItemDto } from "@velorn/shared";
import { useState, type ReactElement } from "react";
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
import { historyEntry } from "../../web/src/test/local-store-fixtures";
import { HISTORY_PREVIEW_BYTES } from "../../web/src/platform/local-store-limits";
import { HistoryPanel } from "../../web/src/side-panels/HistoryPanel";
import { historyActions, historyStore } from "../../web/src/workspace/history-store";
import { treeExpansionKey } from "../../web/src/workbench/tree/use-tree-expansion";
import { WorkbenchContext, type WorkbenchContextValue } from "../../web/src/workbench/workbench-context";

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

/** A part of the sidebar as the workbench holds it: in its context, with toasts and tooltips. */
function inWorkbench(store: WorkbenchContextValue["store"], part: ReactElement): ReactElement {
  const workspace = { id: WORKSPACE_ID, role: "editor", memberStatus: "active" } as WorkspaceDto;
  return (
    <ToastProvider>
      <TooltipProvider>
        <WorkbenchContext.Provider
          value={{ workspace, workspaces: [workspace], store, userId: USER_ID, canEditItems: true, canManageWorkspace: false, appVersion: "", openSettings: () => undefined }}
        >
          {part}
        </WorkbenchContext.Provider>
      </TooltipProvider>
    </ToastProvider>
  );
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
  const element = host(320, 760);
  const root = createRoot(element);
  const start = performance.now();
  flushSync(() => root.render(inWorkbench(engine, <CollectionsTree />)));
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

/**
 * The history panel opened over `count` entries an hour apart, each sent with a full body kept: its
 * first frame, and what the page then holds of them (the local store keeps the bodies; here, with no
 * store open, they go nowhere).
 */
async function measureHistory(count: number) {
  const now = Date.now();
  const entries = Array.from({ length: count }, (_, index) => ({
    ...historyEntry(WORKSPACE_ID, { createdAt: new Date(now - index * 3_600_000).toISOString() }),
    responseBodyPreview: `${index}`.padEnd(Math.ceil(HISTORY_PREVIEW_BYTES / 3) * 4, "A"),
  }));
  historyStore.setState({ owner: { userId: USER_ID, workspaceId: WORKSPACE_ID }, entries: [], loaded: true });
  // Recorded as sends record them, the oldest first.
  for (const entry of [...entries].reverse()) await historyActions.record(USER_ID, entry);
  const heldChars = JSON.stringify(historyStore.getState().entries).length;
  const keptChars = entries.reduce((sum, entry) => sum + entry.responseBodyPreview.length, 0);
  const ownChars = JSON.stringify(entries.map(({ responseBodyPreview: _kept, ...own }) => own)).length;
  const element = host(320, 760);
  const root = createRoot(element);
  const start = performance.now();
  flushSync(() => root.render(inWorkbench(null as never, <HistoryPanel />)));
  await nextFrame();
  const openMs = performance.now() - start;
  const rowsDrawn = element.querySelectorAll("[data-testid^=history-row-]").length;
  root.unmount();
  element.remove();
  historyStore.setState({ owner: null, entries: [], loaded: false });
  return { entries: count, openMs, rowsDrawn, heldChars, ownChars, keptChars };
}

/** A field to type into, made ready with the caret at its end, and what checks that the keys landed. */
interface TypingField {
  /** The element that takes the keys (or holds the editor that does). */
  target: Element;
  typed(strokes: number): boolean;
  /** What it shows, for the error when the keys did not land. */
  shown(): string;
  close(): void;
}

/** A controlled field with its own state, drawn alone in a strip at the top of the window. */
function ownField(render: (value: string, setValue: (value: string) => void) => ReactElement, initial: string, context?: (field: ReactElement) => ReactElement): TypingField {
  function Field() {
    const [value, setValue] = useState(initial);
    return render(value, setValue);
  }
  const element = host(900, 40);
  const root = createRoot(element);
  flushSync(() => root.render(context ? context(<Field />) : <Field />));
  const input = element.querySelector("input")!;
  return {
    target: input,
    typed: (strokes) => input.value === initial + "x".repeat(strokes),
    shown: () => input.value.slice(-60),
    close: () => {
      root.unmount();
      element.remove();
    },
  };
}

const REFERENCE_NAMES = Array.from({ length: 50 }, (_, index) => `var${index}`);
/** 1,000 references, one in seven to a variable that does not exist. */
const REFERENCES_TEXT = Array.from({ length: 1000 }, (_, index) => `{{${index % 7 === 0 ? "missing" : REFERENCE_NAMES[index % 50]}}}/`).join("");

function referencesField(): TypingField {
  const lookup = createVariableLookup({ environment: REFERENCE_NAMES.map((key) => ({ key, value: `value of ${key}` })) });
  const text = REFERENCES_TEXT;
  return ownField(
    (value, setValue) => <VariableInput aria-label="bench" value={value} onChange={(event) => setValue(event.target.value)} />,
    text,
    (field) => <VariableContextProvider value={{ lookup }}>{field}</VariableContextProvider>,
  );
}

/** The floor of any keystroke: a bare controlled input in the same window, with nothing around it. */
function bareField(): TypingField {
  return ownField((value, setValue) => <input aria-label="bench" value={value} onChange={(event) => setValue(event.target.value)} />, "https://api.test/orders");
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
    // As a stored request holds them: its rows read from its query.
    params: paramsFromUrl("{{var1}}/orders?page=1", []),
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

/** The URL bar of an open request among ten tabs. */
async function urlField(): Promise<TypingField> {
  const workbench = await openWorkbench("request", "params");
  const input = workbench.find<HTMLInputElement>('[data-testid="request-url"]', "the request's URL field");
  const initial = input.value;
  return { target: input, typed: (strokes) => input.value === initial + "x".repeat(strokes), shown: () => input.value, close: workbench.close };
}

/** The end of a line of the request's JSON body, in the code editor. */
async function bodyField(): Promise<TypingField> {
  const workbench = await openWorkbench("request", "body");
  const content = workbench.find<HTMLElement>('[data-testid="body-raw-editor"] .cm-content', "the body editor");
  content.focus();
  const line = () => [...content.querySelectorAll(".cm-line")].find((each) => each.textContent?.includes('"field10"'));
  const tenth = line();
  if (!tenth) throw new Error("the body's tenth field is not drawn");
  // The editor takes the caret from the page's selection when the selection changes, a task later.
  getSelection()!.collapse(tenth, tenth.childNodes.length);
  await nextFrame();
  return {
    target: content,
    typed: (strokes) => line()?.textContent?.endsWith(`"{{var10}}",${"x".repeat(strokes)}`) === true,
    shown: () => line()?.textContent ?? "",
    close: workbench.close,
  };
}

/** A value cell of an environment of 30 variables open in its tab. */
async function environmentField(): Promise<TypingField> {
  const workbench = await openWorkbench("environment", "params");
  const input = workbench.find<HTMLInputElement>('[data-testid="env-value-15"]', "the environment's value cell");
  const initial = input.value;
  return { target: input, typed: (strokes) => input.value === initial + "x".repeat(strokes), shown: () => input.value, close: workbench.close };
}

/** The floor of a keystroke in that text: a bare controlled input holding the same 1,000 references. */
function bareReferencesField(): TypingField {
  return ownField((value, setValue) => <input aria-label="bench" value={value} onChange={(event) => setValue(event.target.value)} />, REFERENCES_TEXT);
}

const FIELDS = { references: referencesField, bareReferences: bareReferencesField, bare: bareField, url: urlField, body: bodyField, environment: environmentField };
export type FieldName = keyof typeof FIELDS;

/** A task after the frame that is being drawn: the page's own messages are not clamped or held back. */
const afterFrame = () =>
  new Promise<void>((resolve) => {
    const token = `bench-after-frame-${Math.random()}`;
    const onMessage = (event: MessageEvent) => {
      if (event.data !== token) return;
      removeEventListener("message", onMessage);
      resolve();
    };
    addEventListener("message", onMessage);
    postMessage(token, "*");
  });

interface Stroke {
  /** The key's own task: its handlers, the renders they caused and the effects of those renders. */
  keyMs: number;
  /** The frame that shows it: animation-frame callbacks (the code editor measures there), style, layout and paint. */
  frameMs: number;
  /** From the key to the end of that frame, waiting for the frame included. */
  latencyMs: number;
}

/**
 * Times the real keys the window delivers to the focused field. A key's cost is the main thread's
 * work for it: its own task, with the microtasks in which the code editor reads the typed text and
 * React renders what changed, and the rendering update that draws it. The wait between the two is
 * not work (the engine starts the update when the display allows), so it is left out of the cost and
 * kept apart as the latency.
 *
 * Why not a script's stroke and a timer after it: a value set by script on a focused text field
 * makes this engine do far more per frame than a typed key does (measured here: about 30 ms of
 * processor time in the page's process and 15 ms in the window's per change, against 4 ms for the
 * same change unfocused; a typed key's frame takes 2 to 5 ms), so a bare input came out at 19 ms. And
 * the rendering update goes before timers once it is due, so a timer after the stroke ran after the
 * frame in one row and before it in the next: the rows did not measure the same thing. Timers are not
 * clamped here, and the clock counts whole milliseconds, so figures are whole milliseconds.
 */
class KeystrokeClock {
  private keyDone = 0;
  private inputs = 0;
  private readonly done: Stroke[] = [];
  private waiting: ((stroke: Stroke) => void) | null = null;

  private readonly onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "x") return;
    const start = performance.now();
    this.keyDone = start;
    requestAnimationFrame((frameStart) => {
      // The editor's own measuring, queued by the key, runs in this same frame after this callback.
      void afterFrame().then(() => {
        const end = performance.now();
        const keyMs = this.keyDone - start;
        this.finish({ keyMs, frameMs: Math.max(0, end - Math.max(frameStart, this.keyDone)), latencyMs: end - start });
      });
    });
  };

  // Last on the window, after the field's own handlers; the microtask runs after the renders theirs queued.
  private readonly onInput = () => {
    this.inputs++;
    queueMicrotask(() => (this.keyDone = performance.now()));
  };

  constructor() {
    addEventListener("keydown", this.onKeyDown, true);
    addEventListener("input", this.onInput);
  }

  private finish(stroke: Stroke) {
    this.done.push(stroke);
    const waiting = this.waiting;
    this.waiting = null;
    waiting?.(stroke);
  }

  /** The stroke of the key last sent, once its frame has been drawn. */
  next(index: number): Promise<Stroke> {
    if (this.done.length > index) return Promise.resolve(this.done[index]!);
    return new Promise((resolve) => (this.waiting = resolve));
  }

  strokes(): Stroke[] {
    return this.done;
  }

  inputCount(): number {
    return this.inputs;
  }

  stop() {
    removeEventListener("keydown", this.onKeyDown, true);
    removeEventListener("input", this.onInput);
  }
}

let typing: { field: TypingField; clock: KeystrokeClock } | null = null;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

declare global {
  interface Window {
    benchUi?: {
      run(): Promise<unknown>;
      focus(name: FieldName): Promise<void>;
      stroke(index: number): Promise<Stroke>;
      finish(): { medianMs: number; worstMs: number; keyMs: number; frameMs: number; latencyMs: number };
    };
  }
}

window.benchUi = {
  async run() {
    await cryptoReady();
    // The application's own React has rendered screens before the sidebar ever shows; a small tree
    // first puts this page's copy in the same state.
    await measureTree(1, 10);
    const tree = await measureTree();
    // The floor: the same panel over a history shorter than its box.
    const historyFloor = await measureHistory(10);
    return { tree, history: { floor: historyFloor, full: await measureHistory(1000) } };
  },
  async focus(name) {
    const field = await FIELDS[name]();
    (field.target as HTMLElement).focus();
    if (field.target instanceof HTMLInputElement) field.target.setSelectionRange(field.target.value.length, field.target.value.length);
    await nextFrame();
    typing = { field, clock: new KeystrokeClock() };
  },
  stroke: (index) => typing!.clock.next(index),
  finish() {
    const { field, clock } = typing!;
    typing = null;
    clock.stop();
    const strokes = clock.strokes();
    const landed = field.typed(strokes.length) && clock.inputCount() === strokes.length;
    const shown = field.shown();
    field.close();
    if (!landed) throw new Error(`the field did not take the ${strokes.length} keys as typed (${clock.inputCount()} inputs): ${shown}`);
    const costs = strokes.map((stroke) => stroke.keyMs + stroke.frameMs);
    return {
      medianMs: median(costs),
      worstMs: Math.max(...costs),
      keyMs: median(strokes.map((stroke) => stroke.keyMs)),
      frameMs: median(strokes.map((stroke) => stroke.frameMs)),
      latencyMs: median(strokes.map((stroke) => stroke.latencyMs)),
    };
  },
};
