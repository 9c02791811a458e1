import { RequestPayload, type Envelope, type ItemPayload } from "@velorn/shared";
import { act, renderHook, waitFor } from "@testing-library/react";
import { v7 as uuidv7 } from "uuid";
import { beforeEach, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../platform/memory-local-store";
import { WorkspaceSyncEngine } from "../sync/sync-engine";
import { ScriptedItemsApi } from "../sync/testing/scripted-items-api";
import { environmentStore, globalsEnvId } from "../workspace/environment-store";
import { resetTabs, tabActions, tabsStore } from "../workspace/tabs-store";
import { getCurrentDocument, getRequestDocument, getSavedDocument, isBlankRequest, isDocumentDirty, saveDocument, unsavedTabs } from "./editor-document";
import { keepMine } from "../item-editors/item-document";
import { currentPayload } from "../requests/item-context";
import { useEditorDocument } from "./use-editor-document";

// The page's crypto library cannot run under jsdom; these tests are about documents, so payloads
// travel as plain JSON text here.
// Each envelope gets a nonce of its own, as sealing does: one seen again would be a replay.
let sealed = 0;
const asText = (_context: unknown, payload: ItemPayload): Envelope => ({ v: 1, kv: 1, nonce: String(++sealed).padStart(32, "A"), data: btoa(JSON.stringify(payload)) });
const fromText = (_context: unknown, envelope: Envelope) => JSON.parse(atob(envelope.data)) as ItemPayload;

const USER = "0190eeee-0000-7000-8000-0000000000c3";
let engine: WorkspaceSyncEngine;
let api: ScriptedItemsApi;
let ws: string;

beforeEach(async () => {
  resetTabs();
  ws = uuidv7();
  api = new ScriptedItemsApi(ws);
  engine = new WorkspaceSyncEngine({ workspaceId: ws, userId: USER, api, keyRing: { current: () => undefined, get: () => undefined }, persistence: createMemoryPersistence(), encode: asText, decode: fromText });
  await engine.load();
  environmentStore.setState({ owner: { userId: USER, workspaceId: ws }, globals: { schemaVersion: 1, name: "Globals", variables: [] } });
});

async function savedRequest(fields: Record<string, unknown> = {}) {
  const collection = engine.createCollection("C");
  const request = engine.createRequest(collection.id, { url: "https://api.test/a", ...fields });
  await engine.flush();
  return { collection, request };
}

describe("document helpers", () => {
  it.each([
    ["a new request", {}, true],
    ["one with a URL", { url: "https://x.test" }, false],
    ["one with a raw body mode", { body: { mode: "raw" } }, false],
    ["one with a header", { headers: [{ id: "h", key: "A" }] }, false],
    ["one with a parameter", { params: [{ id: "p", key: "q" }] }, false],
    ["one with its own auth", { auth: { type: "none" } }, false],
  ])("treat %s as blank: %s", (_case, fields, blank) => {
    expect(isBlankRequest(RequestPayload.parse(fields))).toBe(blank);
  });

  it("read saved, current and request documents of item, draft and globals tabs", async () => {
    const { collection, request } = await savedRequest();
    expect(getSavedDocument(engine, request.id)).toEqual(engine.get(request.id)!.payload);
    tabActions.setDraft(request.id, { ...(engine.get(request.id)!.payload as RequestPayload), url: "https://api.test/b" });
    expect((getCurrentDocument(engine, request.id) as RequestPayload).url).toBe("https://api.test/b");
    expect(getRequestDocument(engine, collection.id)).toBeUndefined();
    expect(getRequestDocument(engine, request.id)?.url).toBe("https://api.test/b");
    expect(getSavedDocument(engine, globalsEnvId(ws))).toEqual(environmentStore.getState().globals);
    await tabActions.hydrate(USER, ws);
    const draft = tabActions.openDraft(USER, ws)!;
    expect(getSavedDocument(engine, draft)).toBeUndefined();
    expect(getRequestDocument(engine, draft)?.name).toBe("Untitled Request");
  });

  it("tell dirty from clean and save only what changed", async () => {
    const { request } = await savedRequest();
    await tabActions.hydrate(USER, ws);
    const draft = tabActions.openDraft(USER, ws)!;
    // A blank draft holds nothing to lose on closing, and saving it needs a place.
    expect(isDocumentDirty(engine, draft)).toBe(false);
    expect(saveDocument(engine, draft)).toBe("needs-location");
    expect(saveDocument(engine, request.id)).toBe("clean");
    tabActions.setDraft(request.id, structuredClone(engine.get(request.id)!.payload!));
    expect(isDocumentDirty(engine, request.id)).toBe(false);
    tabActions.setDraft(request.id, { ...(engine.get(request.id)!.payload as RequestPayload), method: "POST" });
    expect(isDocumentDirty(engine, request.id)).toBe(true);
    expect(saveDocument(engine, request.id)).toBe("saved");
    expect((engine.get(request.id)!.payload as RequestPayload).method).toBe("POST");
    expect(tabsStore.getState().drafts[request.id]).toBeDefined();
  });
});

describe("unsaved tabs, as signing out asks about them", () => {
  it("are open tabs whose edit of the globals or of an item differs from what is saved, and draft tabs with content", async () => {
    await tabActions.hydrate(USER, ws);
    const blank = tabActions.openDraft(USER, ws)!;
    const typed = tabActions.openDraft(USER, ws, { url: "https://api.test/draft" })!;
    const globals = globalsEnvId(ws);
    tabActions.open(USER, ws, globals);
    expect(unsavedTabs()).toEqual([typed]);
    expect(unsavedTabs()).not.toContain(blank);
    tabActions.setDraft(globals, structuredClone(environmentStore.getState().globals));
    expect(unsavedTabs()).toEqual([typed]);
    tabActions.setDraft(globals, { schemaVersion: 1, name: "Globals", variables: [{ id: "v", key: "k", value: "x", description: "", enabled: true, secret: false }] });
    expect(unsavedTabs()).toEqual([typed, globals]);
    tabActions.clearDraft(globals);
    // An item tab whose workspace has no open engine cannot be compared, so its edit counts.
    tabActions.open(USER, ws, "0190ffff-0000-7000-8000-00000000000a");
    tabActions.setDraft("0190ffff-0000-7000-8000-00000000000a", RequestPayload.parse({}));
    expect(unsavedTabs()).toEqual([typed, "0190ffff-0000-7000-8000-00000000000a"]);
  });
});

describe("useEditorDocument", () => {
  it("keeps edits in the draft and clears it once the engine holds the same document with nothing pending", async () => {
    const { request } = await savedRequest();
    const { result } = renderHook(() => useEditorDocument(engine, request.id));
    expect(result.current).toMatchObject({ dirty: false, draft: undefined, draftTab: false });
    act(() => result.current.update({ url: "https://api.test/edited" }));
    expect(result.current).toMatchObject({ dirty: true, current: { url: "https://api.test/edited" } });
    const release = api.holdNextBatch();
    act(() => void saveDocument(engine, request.id));
    // Saved but not yet confirmed: the draft stays, and so would the user's text on a refusal.
    expect(result.current.draft).toBeDefined();
    release();
    await waitFor(() => expect(result.current.draft).toBeUndefined());
    expect(result.current).toMatchObject({ dirty: false, current: { url: "https://api.test/edited" } });
  });

  it("clears a draft edited back to the saved document, but not while the tab shows a conflict", async () => {
    const { request } = await savedRequest();
    const { result } = renderHook(() => useEditorDocument(engine, request.id));
    act(() => tabActions.markConflict(request.id, true));
    act(() => result.current.update({ url: "https://api.test/other" }));
    act(() => result.current.update({ url: "https://api.test/a" }));
    expect(result.current).toMatchObject({ conflict: true, dirty: false });
    expect(result.current.draft).toBeDefined();
    act(() => tabActions.markConflict(request.id, false));
    await waitFor(() => expect(result.current.draft).toBeUndefined());
  });

  it("counts any draft of a draft tab as changed, blank or not", async () => {
    await tabActions.hydrate(USER, ws);
    const draft = tabActions.openDraft(USER, ws)!;
    const { result } = renderHook(() => useEditorDocument(engine, draft));
    expect(result.current).toMatchObject({ draftTab: true, dirty: true, saved: undefined });
    act(() => result.current.update((current) => ({ ...current, name: "Named" }) as ItemPayload));
    expect(result.current.current).toMatchObject({ name: "Named" });
  });
});

describe("saving an edit after someone else changed the item", () => {
  /** Another member's change of some fields, as the server then holds it. */
  function changedElsewhere(id: string, fields: Record<string, unknown>) {
    const stored = api.stored.get(id)!;
    const payload = { ...fromText(undefined, stored.payload!), ...fields } as ItemPayload;
    const [result] = api.apply([{ op: "upsert", id, type: stored.type, parentId: stored.parentId, sortKey: stored.sortKey, payload: asText(undefined, payload), baseVersion: stored.version }]);
    expect(result!.status).toBe("ok");
  }
  const serverPayload = (id: string) => fromText(undefined, api.stored.get(id)!.payload!) as Record<string, unknown>;

  async function itemOf(type: "request" | "collection" | "environment") {
    if (type === "request") return (await savedRequest()).request;
    const item = type === "collection" ? engine.createCollection("C") : engine.createItem("environment", null, { name: "Env" })!;
    await engine.flush();
    return item;
  }

  it.each([
    ["request", { name: "Mine" }, { url: "https://api.test/theirs" }],
    ["collection", { description: "mine" }, { auth: { type: "bearer", token: "theirs" } }],
    ["environment", { variables: [{ id: "v", key: "k", value: "mine", description: "", enabled: true, secret: false }] }, { name: "Theirs" }],
  ] as const)("keeps the other member's fields of the %s, shown in the editor and saved with the user's", async (type, mine, theirs) => {
    const item = await itemOf(type);
    const { result } = renderHook(() => useEditorDocument(engine, item.id));
    act(() => result.current.update(mine as Partial<ItemPayload>));
    changedElsewhere(item.id, theirs);
    await act(() => engine.pull());
    expect(result.current.current).toMatchObject({ ...mine, ...theirs });
    expect(getCurrentDocument(engine, item.id)).toMatchObject({ ...mine, ...theirs });
    // What a send or a child's inherited settings read.
    expect(currentPayload(engine.get(item.id)!)).toMatchObject({ ...mine, ...theirs });

    expect(saveDocument(engine, item.id)).toBe("saved");
    await engine.flush();
    expect(serverPayload(item.id)).toMatchObject({ ...mine, ...theirs });
    await waitFor(() => expect(result.current.draft).toBeUndefined());
  });

  it("shows the user's value of a field both changed, and raises the conflict instead of saving over theirs", async () => {
    const { request } = await savedRequest({ method: "GET" });
    const { result } = renderHook(() => useEditorDocument(engine, request.id));
    act(() => result.current.update({ url: "https://api.test/mine" }));
    changedElsewhere(request.id, { url: "https://api.test/theirs", method: "PUT" });
    await act(() => engine.pull());
    expect(result.current.current).toMatchObject({ url: "https://api.test/mine", method: "PUT" });
    // Typing on keeps both the typed value and the clash.
    act(() => result.current.update({ name: "Renamed" }));

    const sent = api.sentBatches.length;
    let outcome: unknown;
    act(() => void (outcome = saveDocument(engine, request.id)));
    expect(outcome).toBe("conflict");
    expect(result.current).toMatchObject({ conflict: true, current: { url: "https://api.test/mine", method: "PUT", name: "Renamed" } });
    await engine.flush();
    expect(api.sentBatches).toHaveLength(sent);
    expect(serverPayload(request.id)).toMatchObject({ url: "https://api.test/theirs" });

    // Keep mine: the user's fields on top of theirs.
    expect(keepMine(engine, { userId: USER, workspaceId: ws }, request.id)).toBe(true);
    await engine.flush();
    expect(serverPayload(request.id)).toMatchObject({ url: "https://api.test/mine", method: "PUT", name: "Renamed" });
  });

  it("measures later edits from the item as it is now, so a field it took from a pull is not the user's", async () => {
    const { request } = await savedRequest({ method: "GET" });
    const { result } = renderHook(() => useEditorDocument(engine, request.id));
    act(() => result.current.update({ name: "Mine" }));
    changedElsewhere(request.id, { method: "PUT" });
    await act(() => engine.pull());
    act(() => result.current.update({ url: "https://api.test/mine" }));
    changedElsewhere(request.id, { method: "PATCH" });
    await act(() => engine.pull());
    expect(result.current.current).toMatchObject({ name: "Mine", url: "https://api.test/mine", method: "PATCH" });
    expect(saveDocument(engine, request.id)).toBe("saved");
    await engine.flush();
    expect(serverPayload(request.id)).toMatchObject({ name: "Mine", url: "https://api.test/mine", method: "PATCH" });
  });
});
