// @vitest-environment node
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { v7 as uuidv7 } from "uuid";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiError, networkError } from "../api/api-error";
import type { ApiClient } from "../api/api-client";
import { openLocalStore, resetLocalStoreHandle } from "../platform/local-store";
import { historyEntry } from "../test/local-store-fixtures";
import type { HistoryEntry } from "../platform/history-entry";
import { installLocalStoreServices, installPageStorage } from "../test/page-services";
import { clearConsole, consoleStore } from "../console/console-store";
import { deviceKeys } from "./device-storage";
import { DEFAULT_GLOBALS, environmentActions, environmentStore, globalsKvKey } from "./environment-store";
import { favouritesActions, favouritesStore } from "./favourites-store";
import { historyActions, historyStore } from "./history-store";
import { recentActions, recentIds, RECENT_LIMIT } from "./recent-store";
import { getServices } from "../api/services";

beforeAll(readyCrypto);

const USER = "0190eeee-0000-7000-8000-000000000011";
let ws: string;
let storage: ReturnType<typeof installPageStorage>;
let services: ReturnType<typeof installLocalStoreServices>;
/**
 * The server's favourites: a list, the items it holds (null: any), whether its calls fail as an
 * unreachable server's would, and the calls it was given.
 */
const server = { favourites: [] as string[], items: null as Set<string> | null, down: false, calls: [] as string[] };

const favouritesApi: Pick<ApiClient, "favourites"> = {
  favourites: {
    list: async (workspaceId?: string) => {
      if (server.down) throw networkError(new TypeError("fetch failed"));
      return { favourites: server.favourites.map((itemId) => ({ itemId, workspaceId: workspaceId!, createdAt: "2026-03-01T10:00:00.000Z" })) };
    },
    add: async (itemId: string) => {
      if (server.down) throw networkError(new TypeError("fetch failed"));
      server.calls.push(`add ${itemId}`);
      if (server.items && !server.items.has(itemId)) throw new ApiError(404, "NOT_FOUND", "This item doesn't exist.");
      server.favourites.push(itemId);
    },
    remove: async (itemId: string) => {
      if (server.down) throw networkError(new TypeError("fetch failed"));
      server.calls.push(`remove ${itemId}`);
      server.favourites = server.favourites.filter((id) => id !== itemId);
    },
  },
};

beforeEach(() => {
  storage = installPageStorage();
  services = installLocalStoreServices(favouritesApi);
  ws = uuidv7();
  Object.assign(server, { favourites: [], items: null, down: false, calls: [] });
});
afterEach(() => services.close());

const kv = async (key: string) => (await openLocalStore(USER, getServices().bridge)).kv.get(key);

describe("environments and globals", () => {
  const rows = [{ id: "v1", key: "token", value: "global-secret", description: "", enabled: true, secret: true }];

  it("moves globals from their older clear-text key into the encrypted store and removes that key", async () => {
    storage.localStorage.setItem(deviceKeys.legacyGlobals(USER, ws), JSON.stringify(rows));
    await environmentActions.hydrate(USER, ws);
    expect(environmentStore.getState().globals).toEqual({ ...DEFAULT_GLOBALS, variables: rows });
    expect(storage.localStorage.getItem(deviceKeys.legacyGlobals(USER, ws))).toBeNull();
    expect(JSON.parse((await kv(globalsKvKey(ws)))!)).toEqual(rows);
    expect(JSON.stringify(services.db.raw.prepare("SELECT value FROM kv").all())).not.toContain("global-secret");
  });

  it("keeps the older clear-text globals while the database cannot be opened, and moves them once it can", async () => {
    storage.localStorage.setItem(deviceKeys.legacyGlobals(USER, ws), JSON.stringify(rows));
    resetLocalStoreHandle();
    getServices().bridge.localStore.open = () => Promise.reject(new Error("unable to open database file"));
    await environmentActions.hydrate(USER, ws);
    expect(environmentStore.getState().globals).toEqual({ ...DEFAULT_GLOBALS, variables: rows });
    expect(storage.localStorage.getItem(deviceKeys.legacyGlobals(USER, ws))).not.toBeNull();

    services.restart();
    await environmentActions.hydrate(USER, ws);
    expect(environmentStore.getState().globals).toEqual({ ...DEFAULT_GLOBALS, variables: rows });
    expect(JSON.parse((await kv(globalsKvKey(ws)))!)).toEqual(rows);
    expect(storage.localStorage.getItem(deviceKeys.legacyGlobals(USER, ws))).toBeNull();
  });

  it("keeps saved globals and the active environment for the next run", async () => {
    await environmentActions.hydrate(USER, ws);
    environmentActions.setActive("env-1");
    await environmentActions.saveGlobals(rows);
    services.restart();
    await environmentActions.hydrate(USER, ws);
    expect(environmentStore.getState()).toMatchObject({ activeEnvId: "env-1", globals: { name: "Globals", variables: rows } });
    environmentActions.setActive(null);
    expect(storage.localStorage.getItem(deviceKeys.activeEnv(USER, ws))).toBeNull();
  });

  describe("a value over its bound", () => {
    const row = (key: string, value: string) => ({ id: `v-${key}`, key, value, description: "", enabled: true, secret: false });
    const good = [row("a", "1"), row("c", "3")];

    it("stored earlier leaves out only its own row, with a warning that names it, and the stored text stays", async () => {
      const stored = JSON.stringify([good[0], row("b", "x".repeat(100_001)), good[1]]);
      await (await openLocalStore(USER, getServices().bridge)).kv.set(globalsKvKey(ws), stored);
      clearConsole();
      services.restart();
      await environmentActions.hydrate(USER, ws);
      expect(environmentStore.getState().globals.variables).toEqual(good);
      expect(consoleStore.getState().items).toMatchObject([
        { kind: "log", level: "warn", source: "Globals", text: "Global variable “b” was left out: value is longer than 100,000 characters." },
      ]);
      expect(await kv(globalsKvKey(ws))).toBe(stored);
    });

    it("is refused on saving, and what was stored survives a restart", async () => {
      await environmentActions.hydrate(USER, ws);
      await environmentActions.saveGlobals(good);
      await expect(environmentActions.saveGlobals([...good, row("b", "x".repeat(100_001))])).rejects.toThrow(
        "Not saved: variables › row 3 › value is longer than 100,000 characters.",
      );
      expect(environmentStore.getState().globals.variables).toEqual(good);
      services.restart();
      await environmentActions.hydrate(USER, ws);
      expect(environmentStore.getState().globals.variables).toEqual(good);
    });
  });

  describe("never loses the stored globals to a change", () => {
    const added = { id: "v2", key: "region", value: "eu", description: "", enabled: true, secret: false };
    const stored = async () => JSON.parse((await kv(globalsKvKey(ws)))!);
    async function storedEarlier(text = JSON.stringify(rows)) {
      await (await openLocalStore(USER, getServices().bridge)).kv.set(globalsKvKey(ws), text);
      services.restart();
    }

    it.each([
      ["a script's change", () => environmentActions.changeGlobals((current) => [...current, added])],
      ["a Save of the Globals tab", () => environmentActions.saveGlobals([added])],
    ])("%s made while they are still being read keeps them, in memory and stored", async (_case, change) => {
      await storedEarlier();
      const reading = environmentActions.hydrate(USER, ws);
      const written = change();
      await reading;
      await written;
      const ids = (list: Array<{ id: string }>) => list.map((row) => row.id).sort();
      expect(ids(environmentStore.getState().globals.variables)).toEqual(["v1", "v2"]);
      expect(ids(await stored())).toEqual(["v1", "v2"]);
    });

    it.each([
      ["text that is not JSON", "[{\"id\":"],
      ["JSON that is not a list", '{"id":"v1"}'],
    ])("that could not be read (%s) are never written over", async (_case, text) => {
      await storedEarlier(text);
      await environmentActions.hydrate(USER, ws);
      await environmentActions.changeGlobals((current) => [...current, added]);
      await environmentActions.saveGlobals([added]);
      expect(environmentStore.getState().globals.variables).toEqual([added]);
      expect(await kv(globalsKvKey(ws))).toBe(text);
    });
  });

  it("drops globals that arrive after the user left the workspace", async () => {
    await (await openLocalStore(USER, getServices().bridge)).kv.set(globalsKvKey(ws), JSON.stringify(rows));
    const late = environmentActions.hydrate(USER, ws);
    const next = uuidv7();
    await environmentActions.hydrate(USER, next);
    await late;
    expect(environmentStore.getState()).toMatchObject({ owner: { workspaceId: next }, globals: DEFAULT_GLOBALS });
  });
});

describe("history", () => {
  it("records newest first for the owner, keeps the entries in the local store and clears them", async () => {
    await historyActions.load(USER, ws);
    const older = historyEntry(ws, { createdAt: "2026-03-01T10:00:00.000Z" });
    const newer = historyEntry(ws, { createdAt: "2026-03-01T11:00:00.000Z" });
    const elsewhere = historyEntry(uuidv7());
    for (const entry of [older, newer, elsewhere]) await historyActions.record(USER, entry);
    expect(historyStore.getState().entries.map((entry) => entry.id)).toEqual([newer.id, older.id]);
    // The page holds each entry without its kept body, which stays in the local store until asked for.
    const listed = ({ responseBodyPreview: _kept, ...listing }: HistoryEntry) => listing;
    expect(historyStore.getState().entries).toEqual([listed(newer), listed(older)]);
    await historyActions.load(USER, ws);
    expect(historyStore.getState()).toMatchObject({ loaded: true, entries: [listed(newer), listed(older)] });
    expect(historyStore.getState().entries[0]).not.toHaveProperty("responseBodyPreview");
    expect(await historyActions.preview(USER, older.id)).toBe(older.responseBodyPreview);
    await historyActions.remove(USER, newer.id);
    await historyActions.load(USER, ws);
    expect(historyStore.getState().entries).toEqual([listed(older)]);
    expect(await historyActions.preview(USER, newer.id)).toBeNull();
    await historyActions.clear(USER, ws);
    await historyActions.load(USER, ws);
    expect(historyStore.getState().entries).toEqual([]);
  });
});

describe("favourites", () => {
  it("shows the cache first, then the server's list, which replaces the cache", async () => {
    const [a, b, c] = [uuidv7(), uuidv7(), uuidv7()];
    await (await openLocalStore(USER, getServices().bridge)).favourites.replace(ws, [a, b]);
    server.favourites = [c];
    await favouritesActions.load(USER, ws);
    expect([...favouritesStore.getState().ids]).toEqual([c]);
    expect(await (await openLocalStore(USER, getServices().bridge)).favourites.list(ws)).toEqual([c]);
    server.down = true;
    await favouritesActions.load(USER, ws);
    expect([...favouritesStore.getState().ids]).toEqual([c]);
  });

  it("shows a toggle at once and takes it back, in the cache too, when the server cannot be reached", async () => {
    const item = uuidv7();
    await favouritesActions.load(USER, ws);
    server.down = true;
    const toggling = favouritesActions.toggle(item);
    expect(favouritesStore.getState().ids.has(item)).toBe(true);
    await toggling;
    expect(favouritesStore.getState().ids.has(item)).toBe(false);
    expect(await (await openLocalStore(USER, getServices().bridge)).favourites.list(ws)).toEqual([]);
    server.down = false;
    await favouritesActions.toggle(item);
    expect(server.favourites).toEqual([item]);
    expect(await (await openLocalStore(USER, getServices().bridge)).favourites.list(ws)).toEqual([item]);
  });
});

describe("favourites of an item still on its way to the server", () => {
  const waitingItem = () => {
    const item = uuidv7();
    server.items = new Set();
    let save!: () => void;
    const saved = new Promise<void>((resolve) => (save = resolve));
    return { item, saved: () => saved, reachesServer: () => (server.items!.add(item), save()) };
  };

  it("sends the star once the server holds the item, and keeps it", async () => {
    const { item, saved, reachesServer } = waitingItem();
    await favouritesActions.load(USER, ws);
    const starring = favouritesActions.toggle(item, saved);
    await Promise.resolve();
    expect(server.calls).toEqual([]);
    reachesServer();
    await starring;
    expect([server.favourites, [...favouritesStore.getState().ids]]).toEqual([[item], [item]]);
  });

  it("sends an un-star given meanwhile after the star it takes back", async () => {
    const { item, saved, reachesServer } = waitingItem();
    await favouritesActions.load(USER, ws);
    const starring = favouritesActions.toggle(item, saved);
    const unstarring = favouritesActions.toggle(item);
    reachesServer();
    await Promise.all([starring, unstarring]);
    expect(server.calls).toEqual([`add ${item}`, `remove ${item}`]);
    expect([server.favourites, [...favouritesStore.getState().ids]]).toEqual([[], []]);
  });
});

describe("recent requests", () => {
  it("moves a touched id to the front, keeps ten and writes nothing when it is already first", () => {
    storage.localStorage.setItem(deviceKeys.recent(USER, ws), JSON.stringify(["r1", 5, "r2"]));
    recentActions.load(USER, ws);
    expect(recentIds(USER, ws)).toEqual(["r1", "r2"]);
    for (let n = 3; n <= 11; n++) recentActions.touch(USER, ws, `r${n}`);
    expect(recentIds(USER, ws)).toHaveLength(RECENT_LIMIT);
    // The eleventh id pushed out the oldest.
    expect(recentIds(USER, ws).at(-1)).toBe("r1");
    storage.localStorage.removeItem(deviceKeys.recent(USER, ws));
    recentActions.touch(USER, ws, "r11");
    expect(storage.localStorage.getItem(deviceKeys.recent(USER, ws))).toBeNull();
    recentActions.touch(USER, ws, "r2");
    expect(JSON.parse(storage.localStorage.getItem(deviceKeys.recent(USER, ws))!)).toEqual(["r2", "r11", "r10", "r9", "r8", "r7", "r6", "r5", "r4", "r3"]);
  });
});
