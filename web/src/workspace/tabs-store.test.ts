// @vitest-environment node
import { RequestPayload, ROW_VALUE_MAX } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { v7 as uuidv7 } from "uuid";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { endSession } from "../account/session-end";
import { consoleStore } from "../console/console-store";
import { runSignOutResets } from "../platform/sign-out-resets";
import { getServices } from "../api/services";
import { openLocalStore } from "../platform/local-store";
import { installLocalStoreServices, installPageStorage } from "../test/page-services";
import { restartWaits } from "../updates/restart-waits";
import { eventually } from "../test/wait-bound";
import { deviceKeys } from "./device-storage";
import { draftsKvKey } from "./draft-documents";
import { draftsSaved, MAX_DRAFTS, resetTabs, tabActions, tabsStore, unsavedDocument, type TabDocument } from "./tabs-store";

beforeAll(readyCrypto);

const USER = "0190eeee-0000-7000-8000-000000000001";
const OTHER_USER = "0190eeee-0000-7000-8000-000000000002";
let ws: string;
let services: ReturnType<typeof installLocalStoreServices>;
let storage: ReturnType<typeof installPageStorage>;

beforeEach(() => {
  storage = installPageStorage();
  services = installLocalStoreServices();
  ws = uuidv7();
  resetTabs();
});
afterEach(() => services.close());

/**
 * Puts `write` in the way of every write to the device's database, one statement or several run in
 * one call alike (`query` then holds them all); the returned call takes it out of the way again.
 */
function interceptWrites(write: (query: string, go: () => Promise<void>) => Promise<void>): () => void {
  const { db } = services;
  const [execute, executeAll] = [db.execute.bind(db), db.executeAll.bind(db)];
  db.execute = (query, values) => write(query, () => execute(query, values));
  db.executeAll = (statements) => write(statements.map((statement) => statement.query).join(";\n"), () => executeAll(statements));
  return () => {
    db.execute = execute;
    db.executeAll = executeAll;
  };
}

const tabs = (workspaceId = ws) => tabsStore.getState().byWorkspace[workspaceId];
const everythingStoredInClear = () =>
  [...Array(storage.localStorage.length).keys()].map((index) => storage.localStorage.getItem(storage.localStorage.key(index)!)).join("\n");

describe("draft tabs", () => {
  it("survive a restart with their contents sealed in the local database, never in clear local storage", async () => {
    await tabActions.hydrate(USER, ws);
    const secretRequest = {
      url: "https://api.example.test/orders",
      headers: [{ id: "h1", key: "X-Api-Key", value: "header-secret-1" }],
      auth: { type: "bearer", token: "bearer-secret-2" },
      body: { mode: "raw", raw: '{"card":"body-secret-3"}' },
    };
    const id = tabActions.openDraft(USER, ws, secretRequest)!;
    tabActions.open(USER, ws, "0190ffff-0000-7000-8000-000000000001");
    tabActions.activate(USER, ws, id);
    await draftsSaved(USER, ws);

    const clear = everythingStoredInClear();
    const sealed = services.db.raw.prepare("SELECT entry_id AS key, value FROM kept_entries WHERE record = 'drafts'").all() as Array<{ key: string; value: string }>;
    for (const secret of ["header-secret-1", "bearer-secret-2", "body-secret-3", "api.example.test"]) {
      expect(clear).not.toContain(secret);
      expect(sealed.map((row) => row.value).join("\n")).not.toContain(secret);
    }
    expect(JSON.parse(storage.localStorage.getItem(deviceKeys.drafts(USER, ws))!)).toEqual([id]);
    expect(sealed.map((row) => row.key)).toEqual([id]);
    expect(services.db.raw.prepare("SELECT key FROM kv").all()).toEqual([]);

    // A new run of the application: nothing in memory, the same device storage and database.
    runSignOutResets();
    services.restart();
    await tabActions.hydrate(USER, ws);
    expect(tabs()).toEqual({ userId: USER, open: [id, "0190ffff-0000-7000-8000-000000000001"], active: id });
    expect(tabsStore.getState().drafts[id]).toMatchObject({
      name: "Untitled Request",
      url: "https://api.example.test/orders",
      auth: { type: "bearer", token: "bearer-secret-2" },
      headers: [{ key: "X-Api-Key", value: "header-secret-1" }],
    });
  });

  it("seal a burst of keystrokes in one write that holds the last of them, kept across a restart", async () => {
    await tabActions.hydrate(USER, ws);
    const id = tabActions.openDraft(USER, ws)!;
    await draftsSaved(USER, ws);
    const writes: string[] = [];
    interceptWrites(async (query, go) => {
      if (query.includes("INTO kept_entries")) writes.push(query);
      return go();
    });
    const typed = "https://api.example.test/orders?page=2";
    for (let length = 1; length <= typed.length; length++) {
      tabActions.setDraft(id, { ...tabsStore.getState().drafts[id]!, url: typed.slice(0, length) } as TabDocument);
    }
    await draftsSaved(USER, ws);
    expect(writes).toHaveLength(1);

    runSignOutResets();
    services.restart();
    await tabActions.hydrate(USER, ws);
    expect(tabsStore.getState().drafts[id]).toMatchObject({ url: typed });
  });

  it("write for a keystroke only the document typed in, however many drafts are kept", async () => {
    await tabActions.hydrate(USER, ws);
    const id = tabActions.openDraft(USER, ws)!;
    await draftsSaved(USER, ws);
    const keystroke = async (url: string) => {
      const from = services.db.statements.length;
      tabActions.setDraft(id, { ...tabsStore.getState().drafts[id]!, url } as TabDocument);
      await draftsSaved(USER, ws);
      const written = services.db.statements.slice(from).filter(({ query }) => !query.startsWith("SELECT"));
      return written.reduce((sum, { values }) => sum + JSON.stringify(values).length, 0);
    };
    const alone = await keystroke("https://api.example.test/1");
    for (let n = 1; n < MAX_DRAFTS; n++) tabActions.openDraft(USER, ws, { url: `https://other.example.test/${n}` });
    await draftsSaved(USER, ws);
    const beside = await keystroke("https://api.example.test/2");
    expect(alone).toBeGreaterThan(0);
    expect(beside).toBe(alone);
  });

  it.each([1, 2])("keep each document old or new when the device dies before statement %i of a write", async (diesAt) => {
    await tabActions.hydrate(USER, ws);
    const typed = tabActions.openDraft(USER, ws, { url: "https://typed.test/old" })!;
    const closed = tabActions.openDraft(USER, ws, { url: "https://closed.test/" })!;
    await draftsSaved(USER, ws);
    // From the call that holds the chosen statement of the next write on, nothing reaches the file:
    // statements run in one call stand or fall together.
    let statements = 0;
    let died = false;
    const restore = interceptWrites(async (query, go) => {
      statements += query.split(";\n").length;
      if (died || statements >= diesAt) return new Promise(() => void (died = true));
      return go();
    });
    tabActions.setDraft(typed, { ...tabsStore.getState().drafts[typed]!, url: "https://typed.test/new" } as TabDocument);
    tabActions.close(USER, ws, closed);
    await eventually(() => expect(died).toBe(true));
    restore();

    runSignOutResets();
    services.restart();
    await tabActions.hydrate(USER, ws);
    const { drafts } = tabsStore.getState();
    expect(["https://typed.test/old", "https://typed.test/new"]).toContain((drafts[typed] as RequestPayload | undefined)?.url);
    expect((drafts[closed] as RequestPayload | undefined)?.url ?? "gone").toMatch(/^(https:\/\/closed\.test\/|gone)$/);
  });

  it("stored, are kept when this run could not read them, and come back with the next run that can", async () => {
    await tabActions.hydrate(USER, ws);
    const earlier = tabActions.openDraft(USER, ws, { url: "https://earlier.test/" })!;
    await draftsSaved(USER, ws);
    runSignOutResets();
    services.restart();
    // This run's read of the stored documents fails; the user opens another draft all the same.
    const select = services.db.select.bind(services.db);
    services.db.select = async (query, values) => {
      if (query.includes("kept_entries")) throw new Error("disk I/O error");
      return select(query, values);
    };
    await tabActions.hydrate(USER, ws);
    services.db.select = select;
    const later = tabActions.openDraft(USER, ws, { url: "https://later.test/" })!;
    await draftsSaved(USER, ws);

    runSignOutResets();
    services.restart();
    await tabActions.hydrate(USER, ws);
    expect(tabsStore.getState().drafts).toMatchObject({ [earlier]: { url: "https://earlier.test/" }, [later]: { url: "https://later.test/" } });
  });

  it("stop at 50 per user and workspace; other workspaces do not count", async () => {
    await tabActions.hydrate(USER, ws);
    for (let n = 0; n < MAX_DRAFTS; n++) expect(tabActions.openDraft(USER, ws)).toEqual(expect.stringMatching(/^draft:/));
    expect(tabActions.openDraft(USER, ws)).toBeNull();
    expect(tabs()!.open).toHaveLength(MAX_DRAFTS);
    const elsewhere = uuidv7();
    await tabActions.hydrate(USER, elsewhere);
    expect(tabActions.openDraft(USER, elsewhere)).toEqual(expect.stringMatching(/^draft:/));
  });

  it("become the saved item's tab, taking their sub-tab choices along", async () => {
    await tabActions.hydrate(USER, ws);
    const id = tabActions.openDraft(USER, ws)!;
    tabActions.setSubTab(id, "headers");
    tabActions.setSubTab(`${id}:scripts`, "postResponse");
    const itemId = uuidv7();
    tabActions.moveTab(USER, ws, id, itemId);
    await draftsSaved(USER, ws);
    expect(tabs()).toMatchObject({ open: [itemId], active: itemId });
    expect(tabsStore.getState().subTabs).toEqual({ [itemId]: "headers", [`${itemId}:scripts`]: "postResponse" });
    expect(tabsStore.getState().drafts[id]).toBeUndefined();
    expect(JSON.parse(storage.localStorage.getItem(deviceKeys.drafts(USER, ws))!)).toEqual([]);
  });
});

describe("unsaved edits of saved items", () => {
  const ITEM = "0190ffff-0000-7000-8000-0000000000e1";
  const CLOSED = "0190ffff-0000-7000-8000-0000000000e2";
  const owner = () => ({ userId: USER, workspaceId: ws });
  const saved = RequestPayload.parse({ name: "Orders", url: "https://api.example.test/orders", method: "GET" });

  /** The item's unsaved document as the next run of the application reads it back. */
  async function itemDraftAfterRestart(): Promise<TabDocument | undefined> {
    runSignOutResets();
    services.restart();
    await tabActions.hydrate(USER, ws);
    return tabsStore.getState().drafts[ITEM];
  }

  it("survive a restart, sealed, measured from where they started; a closed tab's edit does not", async () => {
    await tabActions.hydrate(USER, ws);
    tabActions.open(USER, ws, ITEM);
    tabActions.open(USER, ws, CLOSED);
    const typed = { ...saved, name: "Orders (v2)", headers: [{ id: "h1", key: "X-Api-Key", value: "edit-secret-4", description: "", enabled: true }] };
    tabActions.setDraft(ITEM, typed, { owner: owner(), type: "request", saved });
    tabActions.setDraft(CLOSED, { ...saved, name: "Gone" }, { owner: owner(), type: "request", saved });
    tabActions.close(USER, ws, CLOSED);
    await draftsSaved(USER, ws);
    const sealed = services.db.raw.prepare("SELECT value FROM kept_entries").all() as Array<{ value: string }>;
    expect(everythingStoredInClear() + sealed.map((row) => row.value).join("\n")).not.toContain("edit-secret-4");

    runSignOutResets();
    services.restart();
    await tabActions.hydrate(USER, ws);
    expect(tabs()).toMatchObject({ open: [ITEM] });
    expect(tabsStore.getState().drafts).toEqual({ [ITEM]: typed });
    expect(tabsStore.getState().drafts[CLOSED]).toBeUndefined();
    // Someone else changed the method meanwhile: the restored edit keeps it and brings the user's fields.
    expect(unsavedDocument(ITEM, { ...saved, method: "PUT" })).toMatchObject({ name: "Orders (v2)", method: "PUT", headers: typed.headers });
  });

  it.each([
    { case: "the server ends the session", end: () => endSession() },
    { case: "the user signs out", end: () => runSignOutResets() },
  ])("are kept when $case while an edit's write waits behind one under way", async ({ end }) => {
    await tabActions.hydrate(USER, ws);
    tabActions.open(USER, ws, ITEM);
    await draftsSaved(USER, ws);
    let release: () => void = () => undefined;
    const underWay = new Promise<void>((resolve) => (release = resolve));
    let lastWritten: () => void = () => undefined;
    const bothWritten = new Promise<void>((resolve) => (lastWritten = resolve));
    let writes = 0;
    interceptWrites(async (query, go) => {
      if (!query.includes("INTO kept_entries")) return go();
      const write = ++writes;
      if (write === 1) await underWay;
      const result = await go();
      if (write === 2) lastWritten();
      return result;
    });
    tabActions.setDraft(ITEM, { ...saved, name: "Orders (typed)" }, { owner: owner(), type: "request", saved });
    await Promise.resolve();
    tabActions.setDraft(ITEM, { ...saved, name: "Orders (typed on)" }, { owner: owner(), type: "request", saved });
    end();
    release();
    await bothWritten;

    expect(await itemDraftAfterRestart()).toMatchObject({ name: "Orders (typed on)" });
  });

  it("that cannot be written are told of in the console and to whoever waits on them, and the next write still goes", async () => {
    await tabActions.hydrate(USER, ws);
    tabActions.open(USER, ws, ITEM);
    await draftsSaved(USER, ws);
    let full = true;
    interceptWrites(async (query, go) => {
      if (full && query.includes("INTO kept_entries")) throw new Error("database or disk is full");
      return go();
    });
    tabActions.setDraft(ITEM, { ...saved, name: "Orders (typed)" }, { owner: owner(), type: "request", saved });
    await expect(draftsSaved(USER, ws)).rejects.toThrow("database or disk is full");
    expect(consoleStore.getState().items.at(-1)).toMatchObject({ kind: "error", source: "Drafts", text: expect.stringContaining("database or disk is full") });

    full = false;
    tabActions.setDraft(ITEM, { ...saved, name: "Orders (typed on)" }, { owner: owner(), type: "request", saved });
    await draftsSaved(USER, ws);
    expect(await itemDraftAfterRestart()).toMatchObject({ name: "Orders (typed on)" });
  });

  it("survive a restart as written when a pasted value runs past its row's bound, the user's other changes with it", async () => {
    await tabActions.hydrate(USER, ws);
    tabActions.open(USER, ws, ITEM);
    const pasted = "x".repeat(ROW_VALUE_MAX + 1);
    const typed = { ...saved, name: "Orders (v2)", headers: [{ id: "h1", key: "X-Pasted", value: pasted, description: "", enabled: true }] };
    tabActions.setDraft(ITEM, typed, { owner: owner(), type: "request", saved });
    const draft = tabActions.openDraft(USER, ws, { name: "New", headers: [{ id: "h2", key: "X-Pasted", value: "short" }] })!;
    const newDocument = tabsStore.getState().drafts[draft]!;
    const overBound = { ...newDocument, headers: [{ ...(newDocument as RequestPayload).headers[0]!, value: pasted }] };
    tabActions.setDraft(draft, overBound);
    await draftsSaved(USER, ws);

    runSignOutResets();
    services.restart();
    await tabActions.hydrate(USER, ws);
    expect(tabsStore.getState().drafts).toEqual({ [ITEM]: typed, [draft]: overBound });
  });

  it("are all on the device when a restart's wait settles, an edit typed while the last write ran included", async () => {
    await tabActions.hydrate(USER, ws);
    tabActions.open(USER, ws, ITEM);
    await draftsSaved(USER, ws);
    let started = 0;
    let written = 0;
    interceptWrites(async (query, go) => {
      if (!query.includes("INTO kept_entries")) return go();
      started++;
      // The next key arrives while this write is under way; its own write then takes a turn of the
      // event loop, as a write to the disk does.
      if (started === 1) tabActions.setDraft(ITEM, { ...saved, name: "Orders (typed on)" }, { owner: owner(), type: "request", saved });
      else await new Promise((resolve) => setTimeout(resolve, 0));
      const result = await go();
      written++;
      return result;
    });
    tabActions.setDraft(ITEM, { ...saved, name: "Orders (typed)" }, { owner: owner(), type: "request", saved });
    await restartWaits();
    expect(written).toBe(2);

    runSignOutResets();
    services.restart();
    await tabActions.hydrate(USER, ws);
    expect(tabsStore.getState().drafts[ITEM]).toMatchObject({ name: "Orders (typed on)" });
  });

  it("kept whole by an earlier run move into entries, and move again after a crash before the record was let go", async () => {
    const draftId = "draft:0190ffff-0000-7000-8000-0000000000e4";
    const edit = { type: "request", document: { ...saved, name: "Kept whole" }, origin: saved, conflict: false, event: null };
    const store = await openLocalStore(USER, getServices().bridge);
    await store.kv.set(draftsKvKey(ws), JSON.stringify({ version: 2, drafts: { [draftId]: { name: "Draft kept whole" } }, edits: { [ITEM]: edit } }));
    storage.localStorage.setItem(deviceKeys.drafts(USER, ws), JSON.stringify([draftId]));
    storage.localStorage.setItem(deviceKeys.tabs(USER, ws), JSON.stringify({ openItemIds: [draftId, ITEM], activeItemId: draftId }));
    // The device dies as the record is let go: the entries are written, the record stays.
    let died = false;
    const restore = interceptWrites(async (query, go) => {
      if (!query.startsWith("DELETE FROM kv")) return go();
      died = true;
      return new Promise(() => undefined);
    });
    void tabActions.hydrate(USER, ws);
    await eventually(() => expect(died).toBe(true));
    expect(services.db.raw.prepare("SELECT COUNT(*) AS n FROM kept_entries WHERE record = 'drafts'").get()).toEqual({ n: 2 });
    restore();

    const expected = { [draftId]: { name: "Draft kept whole" }, [ITEM]: { name: "Kept whole" } };
    for (let run = 0; run < 2; run++) {
      runSignOutResets();
      services.restart();
      await tabActions.hydrate(USER, ws);
      expect(tabsStore.getState().drafts).toMatchObject(expected);
      expect(await (await openLocalStore(USER, getServices().bridge)).kv.get(draftsKvKey(ws))).toBeNull();
    }
  });

  it("read draft tabs stored before edits were kept, and keep them in the new form", async () => {
    const draftId = "draft:0190ffff-0000-7000-8000-0000000000e3";
    const store = await openLocalStore(USER, getServices().bridge);
    await store.kv.set(draftsKvKey(ws), JSON.stringify({ [draftId]: { name: "Older", url: "https://older.test" }, notADraft: { name: "x" } }));
    storage.localStorage.setItem(deviceKeys.drafts(USER, ws), JSON.stringify([draftId]));
    storage.localStorage.setItem(deviceKeys.tabs(USER, ws), JSON.stringify({ openItemIds: [draftId, ITEM], activeItemId: draftId }));
    await tabActions.hydrate(USER, ws);
    expect(tabs()).toMatchObject({ open: [draftId, ITEM], active: draftId });
    expect(tabsStore.getState().drafts[draftId]).toMatchObject({ name: "Older", url: "https://older.test" });

    tabActions.setDraft(ITEM, { ...saved, name: "Edited" }, { owner: owner(), type: "request", saved });
    await draftsSaved(USER, ws);
    runSignOutResets();
    services.restart();
    await tabActions.hydrate(USER, ws);
    expect(tabsStore.getState().drafts).toMatchObject({ [draftId]: { name: "Older" }, [ITEM]: { name: "Edited" } });
  });
});

describe("reading stored tabs", () => {
  it.each([
    {
      case: "drops a draft tab whose draft is missing, keeps an unknown item id, and makes the first tab active when the stored one is not open",
      openItemIds: ["item-a", "draft:gone", 7, "item-b"],
      activeItemId: "item-z",
      expected: { open: ["item-a", "item-b"], active: "item-a" },
    },
    { case: "keeps the stored active tab", openItemIds: ["item-a", "item-b"], activeItemId: "item-b", expected: { open: ["item-a", "item-b"], active: "item-b" } },
    { case: "gives no tabs for a list that is not one", openItemIds: "item-a", activeItemId: null, expected: { open: [], active: null } },
  ])("$case", async ({ openItemIds, activeItemId, expected }) => {
    storage.localStorage.setItem(deviceKeys.tabs(USER, ws), JSON.stringify({ openItemIds, activeItemId }));
    storage.localStorage.setItem(deviceKeys.drafts(USER, ws), JSON.stringify(["draft:gone"]));
    const stored = storage.localStorage.getItem(deviceKeys.tabs(USER, ws));
    await tabActions.hydrate(USER, ws);
    expect(tabs()).toEqual({ userId: USER, ...expected });
    // Reading is not written back.
    expect(storage.localStorage.getItem(deviceKeys.tabs(USER, ws))).toBe(stored);
  });

  it("keeps each user's tabs to that user", async () => {
    storage.localStorage.setItem(deviceKeys.tabs(USER, ws), JSON.stringify({ openItemIds: ["mine"], activeItemId: "mine" }));
    await tabActions.hydrate(USER, ws);
    runSignOutResets();
    await tabActions.hydrate(OTHER_USER, ws);
    expect(tabs()).toEqual({ userId: OTHER_USER, open: [], active: null });
    tabActions.open(USER, ws, "not-for-this-user");
    expect(tabs()!.userId).toBe(USER);
    expect(JSON.parse(storage.localStorage.getItem(deviceKeys.tabs(OTHER_USER, ws)) ?? "null")).toBeNull();
  });
});

describe("closing and cycling", () => {
  const openAll = async (...ids: string[]) => {
    await tabActions.hydrate(USER, ws);
    for (const id of ids) tabActions.open(USER, ws, id);
  };

  it.each([
    { close: ["b"], active: "b", expected: { open: ["a", "c"], active: "c" } },
    { close: ["c"], active: "c", expected: { open: ["a", "b"], active: "b" } },
    { close: ["a", "b", "c"], active: "b", expected: { open: [], active: null } },
    { close: ["b", "c"], active: "b", expected: { open: ["a"], active: "a" } },
    { close: ["a"], active: "c", expected: { open: ["b", "c"], active: "c" } },
  ])("closing $close with $active active leaves $expected.active active", async ({ close, active, expected }) => {
    await openAll("a", "b", "c");
    tabActions.activate(USER, ws, active);
    tabActions.setDraft("b", { schemaVersion: 1, name: "Edited", variables: [] });
    tabActions.markConflict("b", true);
    tabActions.closeMany(USER, ws, close);
    expect(tabs()).toMatchObject(expected);
    expect(JSON.parse(storage.localStorage.getItem(deviceKeys.tabs(USER, ws))!)).toEqual({ openItemIds: expected.open, activeItemId: expected.active });
    if (close.includes("b")) expect([tabsStore.getState().drafts.b, tabsStore.getState().conflicts.b]).toEqual([undefined, undefined]);
  });

  it("cycles with wrap-around both ways and keeps draft tabs when retaining", async () => {
    await openAll("a", "b", "c");
    tabActions.cycle(USER, ws, 1);
    expect(tabs()!.active).toBe("a");
    tabActions.cycle(USER, ws, -1);
    expect(tabs()!.active).toBe("c");
    const draft = tabActions.openDraft(USER, ws)!;
    tabActions.retain(USER, ws, (id) => id === "b");
    expect(tabs()).toMatchObject({ open: ["b", draft], active: draft });
  });
});
