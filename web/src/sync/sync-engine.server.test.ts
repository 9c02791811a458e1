// @vitest-environment node
import { base64Codec, sealWorkspaceMeta, type RequestPayload, type WorkspaceItem, type WorkspaceItemDto } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { v7 as uuidv7 } from "uuid";
import { afterAll, afterEach, beforeAll, describe, expect, it, onTestFinished } from "vitest";
import { ApiError, networkError } from "../api/api-error";
import { generateWorkspaceKey } from "../crypto/workspace-keys";
import { saveDocument } from "../editor/editor-document";
import { keepMine, takeTheirs } from "../item-editors/item-document";
import { createMemoryLocalStore, createMemoryPersistence } from "../platform/memory-local-store";
import { createRowCipher } from "../platform/row-cipher";
import { runSignOutResets } from "../platform/sign-out-resets";
import { createSqliteLocalStore } from "../platform/sqlite-local-store";
import { createInstallation, serverHook, signUpThrough, startDevServer, type Installation, type RunningServer } from "../test/dev-server";
import { installLocalStoreServices, installPageStorage } from "../test/page-services";
import { SqliteFileDatabase } from "../test/sqlite-file-database";
import { keepConflict } from "../workspace/kept-sync-events";
import { draftsSaved, tabActions, tabsStore } from "../workspace/tabs-store";
import type { SyncPersistence } from "../platform/local-store";
import { REPLAYED_ITEM_MESSAGE, storedLedger } from "./envelope-ledger";
import { WorkspaceSyncEngine, type SyncApi } from "./sync-engine";
import type { ConflictEvent, ItemErrorEvent } from "./sync-types";
import type { DeviceConfig } from "./testing/device-process";

// Two devices of one user, each with its own session and engine, against the real development server.
let server: RunningServer;
let first: Installation;
let second: Installation;
let identity: { email: string; password: string };
let userId: string;
let workspaceId: string;
let workspaceKey: Uint8Array;

beforeAll(async () => {
  await readyCrypto();
  workspaceKey = generateWorkspaceKey();
  server = await startDevServer();
  first = createInstallation(server);
  const signedUp = await signUpThrough(server, first);
  identity = signedUp.identity;
  userId = signedUp.signedIn.user.id;
  second = createInstallation(server);
  const signedIn = await second.api.auth.login({ email: identity.email, password: identity.password, device: await second.device() });
  if (!("tokens" in signedIn)) throw new Error("sign-in asked for a second factor");
  await second.tokens.setTokens(signedIn.tokens);
  workspaceId = uuidv7();
  const ring = new MapKeyRing().set(workspaceId, 1, workspaceKey);
  await first.api.workspaces.create({
    id: workspaceId,
    name: sealWorkspaceMeta(workspaceId, ring, { schemaVersion: 1, name: "Shop", description: "" }),
    keyGrant: { keyVersion: 1, sealedKey: base64Codec.encode(randomBytes(80)) },
  });
});

afterAll(async () => {
  await server?.close();
});

function engineOn(app: Installation, persistence: SyncPersistence = createMemoryPersistence()) {
  return new WorkspaceSyncEngine({
    workspaceId,
    userId,
    api: app.api,
    keyRing: new MapKeyRing().set(workspaceId, 1, workspaceKey),
    persistence,
  });
}

/** What `make` creates, sent to the server by a device of its own that then goes. */
async function seeded<T>(make: (seed: WorkspaceSyncEngine) => T): Promise<T> {
  const seed = engineOn(first);
  await seed.load();
  const made = make(seed);
  await seed.flush();
  seed.dispose();
  return made;
}

/** A device of the first installation that keeps the user's side of each conflict as `keep` does. */
function keepingEngine(keep: (event: ConflictEvent) => Promise<void>, persistence: SyncPersistence = createMemoryPersistence(), api: SyncApi = first.api) {
  return new WorkspaceSyncEngine({ workspaceId, userId, api, keyRing: new MapKeyRing().set(workspaceId, 1, workspaceKey), persistence, keepConflict: keep });
}

const payloadOf = (item: WorkspaceItem | undefined) => item?.payload as RequestPayload | undefined;

/**
 * A laptop whose sends fail while `offline` is set, and whose pull after the next accepted send
 * fails or never ends when `afterSend` says so.
 */
function laptopOn(persistence: SyncPersistence = createMemoryPersistence()) {
  const network = { offline: false, afterSend: null as "fails" | "hangs" | null };
  let pullFault: "fails" | "hangs" | null = null;
  let hung: () => void = () => undefined;
  const pullHung = new Promise<void>((resolve) => (hung = resolve));
  const api = {
    ...first.api,
    items: {
      ...first.api.items,
      batch: async (...args: Parameters<typeof first.api.items.batch>) => {
        if (network.offline) throw networkError(new TypeError("Failed to fetch"));
        const reply = await first.api.items.batch(...args);
        pullFault = network.afterSend;
        network.afterSend = null;
        return reply;
      },
      changes: (...args: Parameters<typeof first.api.items.changes>) => {
        const fault = pullFault;
        pullFault = null;
        if (fault === "fails") return Promise.reject(new ApiError(503, "UNAVAILABLE", "The service is unavailable."));
        if (fault === "hangs") {
          hung();
          return new Promise<never>(() => undefined);
        }
        return first.api.items.changes(...args);
      },
    },
  };
  const engine = new WorkspaceSyncEngine({ workspaceId, userId, api, keyRing: new MapKeyRing().set(workspaceId, 1, workspaceKey), persistence });
  return { engine, network, pullHung };
}

/**
 * Where a device keeps its SQLite file (gone after the test) and the key of its rows, and a client
 * whose sends fail while `network.offline` says so, as it does at first, and whose pulls fail while
 * `network.pullsFail` does.
 */
function deviceFiles() {
  const dir = mkdtempSync(path.join(tmpdir(), "velorn-device-"));
  onTestFinished(() => rmSync(dir, { recursive: true, force: true }));
  const network = { offline: true, pullsFail: false };
  const unreachable = () => Promise.reject(networkError(new TypeError("Failed to fetch")));
  const api: SyncApi = {
    items: {
      batch: (...args) => (network.offline ? unreachable() : first.api.items.batch(...args)),
      changes: (...args) => (network.pullsFail ? unreachable() : first.api.items.changes(...args)),
    },
  };
  return { dbFile: path.join(dir, "velorn.db"), cipher: createRowCipher(generateWorkspaceKey()), network, api };
}

/**
 * A laptop over its SQLite file (`deviceFiles`, offline at first) and a desktop, both loaded; `listen`
 * is given each laptop engine made, and `restart` starts the laptop again over its file.
 */
async function laptopOverFile(listen: (laptop: WorkspaceSyncEngine) => void) {
  const { dbFile, cipher, network, api } = deviceFiles();
  let db = new SqliteFileDatabase(dbFile);
  onTestFinished(() => db.close());
  const over = () => {
    const engine = keepingEngine(async () => undefined, createSqliteLocalStore({ db, cipher, userId }).persistence, api);
    listen(engine);
    return engine;
  };
  const devices = {
    laptop: over(),
    desktop: engineOn(second),
    network,
    async restart() {
      await devices.laptop.settled();
      devices.laptop.dispose();
      db.close();
      db = new SqliteFileDatabase(dbFile);
      devices.laptop = over();
      await devices.laptop.load();
    },
  };
  await Promise.all([devices.laptop.load(), devices.desktop.load()]);
  return devices;
}

/** Both loaded: the laptop of `laptopOn`, with the conflicts it raises, and a desktop. */
async function laptopAndDesktop() {
  const { engine: laptop, network } = laptopOn();
  const desktop = engineOn(second);
  await Promise.all([laptop.load(), desktop.load()]);
  const conflicts: ConflictEvent[] = [];
  laptop.onConflict((event) => conflicts.push(event));
  return { laptop, network, desktop, conflicts };
}

describe("two devices against the real server", () => {
  it("see each other's edits, and the later editor of one request gets the conflict and can keep their version", async () => {
    const laptop = engineOn(first);
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    const collection = laptop.createCollection("Orders API");
    const request = laptop.createRequest(collection.id, { name: "List orders", url: "https://shop.test/orders" });
    await laptop.flush();
    await desktop.pull();
    expect(payloadOf(desktop.get(request.id))?.url).toBe("https://shop.test/orders");

    const conflicts: ConflictEvent[] = [];
    laptop.onConflict((event) => conflicts.push(event));
    desktop.onConflict((event) => conflicts.push(event));
    desktop.updatePayload(request.id, { ...payloadOf(desktop.get(request.id))!, url: "https://shop.test/orders?page=2" });
    await desktop.flush();
    // The laptop edits the version it had; the server has moved on.
    laptop.updatePayload(request.id, { ...payloadOf(laptop.get(request.id))!, url: "https://shop.test/orders?limit=5" });
    await laptop.flush();

    expect(conflicts).toHaveLength(1);
    expect(payloadOf(conflicts[0]!.local)?.url).toBe("https://shop.test/orders?limit=5");
    expect(payloadOf(conflicts[0]!.current)?.url).toBe("https://shop.test/orders?page=2");
    expect(payloadOf(laptop.get(request.id))?.url).toBe("https://shop.test/orders?page=2");

    laptop.keepMine(request.id, conflicts[0]!.local!.payload!);
    await laptop.flush();
    await desktop.pull();
    expect(payloadOf(desktop.get(request.id))?.url).toBe("https://shop.test/orders?limit=5");
    expect(desktop.get(request.id)!.version).toBe(laptop.get(request.id)!.version);

    // The same edit made on both devices is absorbed: no second conflict.
    desktop.rename(request.id, "Orders");
    laptop.rename(request.id, "Orders");
    await Promise.all([desktop.flush(), laptop.flush()]);
    expect(conflicts).toHaveLength(1);
    expect([laptop.get(request.id)!.version, payloadOf(laptop.get(request.id))!.name]).toEqual([desktop.get(request.id)!.version, "Orders"]);
    laptop.dispose();
    desktop.dispose();
  });

  it("delivers the edits of a device killed with them in its outbox once it starts again", async () => {
    const dir = mkdtempSync(path.join(tmpdir(), "velorn-device-"));
    const dbFile = path.join(dir, "velorn.db");
    const localDbKey = generateWorkspaceKey();
    try {
      const seed = engineOn(first);
      await seed.load();
      const collection = seed.createCollection("Crash test");
      const request = seed.createRequest(collection.id, { name: "Before" });
      await seed.flush();
      seed.dispose();

      const config: DeviceConfig = {
        origin: server.origin,
        email: identity.email,
        password: identity.password,
        userId,
        workspaceId,
        workspaceKey: base64Codec.encode(workspaceKey),
        localDbKey: base64Codec.encode(localDbKey),
        dbFile,
        renameId: request.id,
      };
      // One process, loading TypeScript through the loader hook, so that SIGKILL ends the device itself.
      const device = spawn(process.execPath, ["--import", "tsx", path.resolve(import.meta.dirname, "testing/device-process.ts")], {
        env: { ...process.env, VELORN_DEVICE_CONFIG: JSON.stringify(config) },
        stdio: ["ignore", "pipe", "inherit"],
      });
      const ended = () => device.exitCode !== null || device.signalCode !== null;
      let report: { createdId: string; storedOps: number };
      try {
        report = await new Promise((resolve, reject) => {
          device.once("exit", (code) => reject(new Error(`the device process ended early (${code})`)));
          createInterface({ input: device.stdout! }).once("line", (line) => resolve(JSON.parse(line)));
        });
        expect(report.storedOps).toBe(2);
      } finally {
        if (!ended()) device.kill("SIGKILL");
        await new Promise((resolve) => (ended() ? resolve(null) : device.once("exit", resolve)));
      }
      await serverHook(server, "DELETE", "/__test/faults");
      expect(await storedItem(first, request.id)).toMatchObject({ version: 1 });

      // The same device starts again: same database file, same local key.
      const db = new SqliteFileDatabase(dbFile);
      try {
        const store = createSqliteLocalStore({ db, cipher: createRowCipher(localDbKey), userId });
        const restarted = engineOn(first, store.persistence);
        await restarted.load();
        await restarted.flush();
        await restarted.settled();
        const reader = engineOn(second);
        await reader.load();
        expect(payloadOf(reader.get(request.id))?.name).toBe("Renamed before the crash");
        expect(payloadOf(reader.get(report.createdId))).toMatchObject({ name: "Made before the crash", url: "https://shop.test/crash" });
        expect(await store.persistence.outbox.peek(workspaceId)).toEqual([]);
        restarted.dispose();
        reader.dispose();
      } finally {
        db.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("a server that serves another workspace's items", () => {
  let otherId: string;
  let otherKey: Uint8Array;
  let foreign: { request: WorkspaceItemDto; collection: WorkspaceItemDto };

  beforeAll(async () => {
    otherId = uuidv7();
    otherKey = generateWorkspaceKey();
    const ring = new MapKeyRing().set(otherId, 1, otherKey);
    await first.api.workspaces.create({
      id: otherId,
      name: sealWorkspaceMeta(otherId, ring, { schemaVersion: 1, name: "Private", description: "" }),
      keyGrant: { keyVersion: 1, sealedKey: base64Codec.encode(randomBytes(80)) },
    });
    const other = new WorkspaceSyncEngine({ workspaceId: otherId, userId, api: first.api, keyRing: ring, persistence: createMemoryPersistence() });
    await other.load();
    const collection = other.createCollection("Secret of B");
    const request = other.createRequest(collection.id, { name: "Secret of B too" });
    await other.flush();
    other.dispose();
    const { items } = await first.api.items.changes(otherId, 0, 1000);
    foreign = { request: items.find((item) => item.id === request.id)!, collection: items.find((item) => item.id === collection.id)! };
  });

  afterEach(() => {
    first.lies.length = 0;
  });

  /** An engine of the first workspace on a device that holds both workspaces' keys. */
  const bothKeys = () =>
    new WorkspaceSyncEngine({
      workspaceId,
      userId,
      api: first.api,
      keyRing: new MapKeyRing().set(workspaceId, 1, workspaceKey).set(otherId, 1, otherKey),
      persistence: createMemoryPersistence(),
    });
  const ownItems = new RegExp(`^/v1/workspaces/${"[^/]+"}/items$`);
  const ownBatch = new RegExp(`^/v1/workspaces/${"[^/]+"}/items/batch$`);

  it.each([
    {
      path: "a pull",
      lie: () => ({
        method: "GET",
        path: ownItems,
        reply: (real: any) => ({ ...real, items: [...real.items, foreign.request, { ...foreign.collection, workspaceId }] }),
      }),
      kept: [null, "This item belongs to another workspace"],
    },
    {
      path: "a batch reply that says it stored the item",
      lie: () => ({
        method: "POST",
        path: ownBatch,
        reply: (real: any) => ({ ...real, results: [...real.results, { status: "ok", id: foreign.request.id, item: foreign.request }] }),
      }),
      // It answers no operation that was sent, so it is not taken at all.
      kept: undefined,
    },
    {
      path: "a batch reply that says the item conflicts",
      lie: () => ({
        method: "POST",
        path: ownBatch,
        reply: (real: any) => ({ ...real, results: [...real.results, { status: "conflict", id: foreign.request.id, current: foreign.request }] }),
      }),
      // It answers no operation that was sent, so it is not taken at all.
      kept: undefined,
    },
  ])("never opens one in $path", async ({ lie, kept }) => {
    const engine = bothKeys();
    const conflicts: ConflictEvent[] = [];
    engine.onConflict((event) => conflicts.push(event));
    await engine.load();
    first.lies.push(lie());
    engine.createCollection("Mine");
    await engine.flush();
    await engine.pull();

    expect(JSON.stringify(engine.getSnapshot().items)).not.toContain("Secret of B");
    expect(JSON.stringify(conflicts)).not.toContain("Secret of B");
    const shown = engine.get(foreign.request.id);
    expect(shown && [shown.payload, shown.decodeError]).toEqual(kept);
    engine.dispose();
  });
});

describe("a server that replays an item's older envelope", () => {
  afterEach(() => {
    first.lies.length = 0;
  });

  /** A device whose accepted envelopes outlive its engine, as the user's local store keeps them. */
  function device() {
    const { persistence, acceptedStates } = createMemoryLocalStore();
    const envelopes = storedLedger(acceptedStates, workspaceId);
    return () => new WorkspaceSyncEngine({ workspaceId, userId, api: first.api, keyRing: new MapKeyRing().set(workspaceId, 1, workspaceKey), persistence, envelopes });
  }

  /** A request the server holds at version 2, and its state at version 1. */
  async function editedTwice(engine: WorkspaceSyncEngine) {
    const collection = engine.createCollection("Replays");
    const request = engine.createRequest(collection.id, { name: "First name" });
    await engine.flush();
    const before = (await storedItem(first, request.id))!;
    engine.rename(request.id, "Second name");
    await engine.flush();
    return { id: request.id, before, after: (await storedItem(first, request.id))! };
  }

  /** The pulls answer the item with `state`. */
  const servePulls = (id: string, state: () => WorkspaceItemDto) =>
    first.lies.push({
      method: "GET",
      path: new RegExp(`^/v1/workspaces/${workspaceId}/items$`),
      reply: (real) => ({ ...real, items: [...real.items.filter((item: WorkspaceItemDto) => item.id !== id), state()] }),
    });

  it("treats an earlier envelope under a newer version as unreadable, in a pull and after a restart, and when it would undelete", async () => {
    const start = device();
    const engine = start();
    await engine.load();
    const { id, before, after } = await editedTwice(engine);
    servePulls(id, () => ({ ...after, payload: before.payload, version: after.version + 1, seq: after.seq + 100 }));
    await engine.pull();
    expect([engine.get(id)?.payload, engine.get(id)?.decodeError]).toEqual([null, REPLAYED_ITEM_MESSAGE]);
    await engine.settled();
    engine.dispose();

    // The replayed state was never stored: the next run shows the state it accepted.
    first.lies.length = 0;
    const restarted = start();
    await restarted.load();
    expect([(restarted.get(id)?.payload as { name?: string } | null)?.name, restarted.get(id)?.decodeError]).toEqual(["Second name", undefined]);

    // A deleted item keeps its last envelope; served again as not deleted, it is a replay too.
    const other = await editedTwice(restarted);
    restarted.remove(other.id);
    await restarted.flush();
    const deleted = (await storedItem(first, other.id))!;
    expect(deleted).toMatchObject({ deleted: true, payload: other.after.payload });
    servePulls(other.id, () => ({ ...deleted, deleted: false, version: deleted.version + 1, seq: deleted.seq + 100 }));
    await restarted.pull();
    expect([restarted.get(other.id)?.payload, restarted.get(other.id)?.decodeError]).toEqual([null, REPLAYED_ITEM_MESSAGE]);
    restarted.dispose();
  });

  it.each([
    { reply: "an earlier envelope under a newer version", state: (before: WorkspaceItemDto, after: WorkspaceItemDto) => ({ ...after, payload: before.payload, version: after.version + 1 }) },
    { reply: "an older version", state: (before: WorkspaceItemDto) => before },
  ])("keeps a conflict reply with $reply from undoing an edit", async ({ state }) => {
    const engine = device()();
    await engine.load();
    const { id, before, after } = await editedTwice(engine);
    const conflicts: ConflictEvent[] = [];
    engine.onConflict((event) => conflicts.push(event));
    first.lies.push({
      method: "POST",
      path: new RegExp(`^/v1/workspaces/${workspaceId}/items/batch$`),
      reply: (real) => ({ ...real, results: real.results.map((result: { id: string }) => (result.id === id ? { status: "conflict", id, current: state(before, after) } : result)) }),
    });
    engine.rename(id, "Third name");
    await engine.flush();
    first.lies.length = 0;
    expect(JSON.stringify([engine.getSnapshot().items, conflicts])).not.toContain("First name");
    engine.dispose();
  });
});

describe("an edit on one device while the other deletes the item", () => {
  it.each([
    { case: "Keep mine puts the version back in its place", choice: "mine", deleteFolder: false, home: "folder" },
    { case: "Keep mine puts it at the top of its collection when its folder went too", choice: "mine", deleteFolder: true, home: "collection" },
    { case: "Use theirs accepts the deletion", choice: "theirs", deleteFolder: false, home: null },
  ] as const)("$case", async ({ choice, deleteFolder, home }) => {
    const laptop = engineOn(first);
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    const collection = laptop.createCollection(`Deleted elsewhere ${choice} ${home}`);
    laptop.createRequest(collection.id, { name: "Neighbour" });
    const folder = laptop.createFolder(collection.id, "Orders")!;
    const request = laptop.createRequest(folder.id, { name: "List orders", url: "https://shop.test/orders" });
    await laptop.flush();
    await desktop.pull();

    desktop.remove(deleteFolder ? folder.id : request.id);
    await desktop.flush();
    const conflicts: ConflictEvent[] = [];
    laptop.onConflict((event) => conflicts.push(event));
    laptop.updatePayload(request.id, { ...payloadOf(laptop.get(request.id))!, url: "https://shop.test/orders?mine" });
    await laptop.flush();
    expect(conflicts.map((event) => [event.id, event.current.deleted, payloadOf(event.local)?.url])).toEqual([[request.id, true, "https://shop.test/orders?mine"]]);

    const kept = choice === "mine" ? laptop.keepMine(request.id, conflicts[0]!.local!.payload!) : null;
    await laptop.flush();
    await desktop.pull();
    const reader = engineOn(second);
    await reader.load();
    expect(reader.get(request.id)).toBeUndefined();
    if (home === null) {
      expect(laptop.get(request.id)).toBeUndefined();
    } else {
      const parentId = home === "folder" ? folder.id : collection.id;
      expect(kept).not.toBe(request.id);
      for (const device of [laptop, reader, desktop]) {
        expect([device.get(kept!)?.parentId, payloadOf(device.get(kept!))?.url]).toEqual([parentId, "https://shop.test/orders?mine"]);
      }
      if (home === "collection") expect(reader.orderedChildren(collection.id).map((item) => payloadOf(item)?.name)[0]).toBe("List orders");
    }
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });
});

describe("a folder's delete or move that the server does not take", () => {
  it.each([
    { case: "a delete that meets a rename elsewhere", edit: "delete", elsewhere: "rename" },
    { case: "a move to another collection that meets a rename elsewhere", edit: "move", elsewhere: "rename" },
    { case: "a move into a folder deleted elsewhere", edit: "move", elsewhere: "delete target" },
  ] as const)("$case brings its whole subtree back, as every device holds it", async ({ edit, elsewhere }) => {
    const laptop = engineOn(first);
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    const home = laptop.createCollection(`Subtree ${edit} ${elsewhere}`);
    const folder = laptop.createFolder(home.id, "Orders")!;
    const request = laptop.createRequest(folder.id, { name: "List orders" });
    const inner = laptop.createFolder(folder.id, "Archive")!;
    const nested = laptop.createRequest(inner.id, { name: "Old orders" });
    const other = laptop.createCollection("Elsewhere");
    const target = laptop.createFolder(other.id, "Target")!;
    await laptop.flush();
    await desktop.pull();

    if (elsewhere === "rename") desktop.rename(folder.id, "Orders (theirs)");
    else desktop.remove(target.id);
    await desktop.flush();
    const events: string[] = [];
    laptop.onConflict((event) => events.push(`conflict ${event.id}`));
    laptop.onError((event) => events.push(`error ${event.id}`));
    if (edit === "delete") laptop.remove(folder.id);
    else expect(laptop.move(folder.id, elsewhere === "rename" ? other.id : target.id, null)).toBeNull();
    await laptop.flush();
    await laptop.pull();

    expect(events).toEqual([`${elsewhere === "rename" ? "conflict" : "error"} ${folder.id}`]);
    const reader = engineOn(second);
    await reader.load();
    for (const id of [folder.id, request.id, inner.id, nested.id]) {
      const held = (device: WorkspaceSyncEngine) => [device.get(id)?.parentId, device.get(id)?.collectionId];
      expect(held(laptop), id).toEqual(held(reader));
      expect(laptop.get(id)?.collectionId, id).toBe(home.id);
    }
    expect(laptop.tree().find((node) => node.item.id === home.id)?.children.map((node) => node.item.id)).toEqual([folder.id]);
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });

  it.each([
    { case: "a move to another collection that meets a rename elsewhere", elsewhere: "rename", pulled: false },
    { case: "the same, with the other versions pulled while the edits waited", elsewhere: "rename", pulled: true },
    { case: "a move into a folder deleted elsewhere, with the other versions pulled", elsewhere: "delete target", pulled: true },
  ] as const)("$case offers the edit of a request below, sent after it in the same batch, as the user made it", async ({ elsewhere, pulled }) => {
    const seed = engineOn(first);
    await seed.load();
    const home = seed.createCollection(`Edited below a move ${elsewhere} ${pulled}`);
    const folder = seed.createFolder(home.id, "Orders")!;
    const request = seed.createRequest(folder.id, { name: "List orders", url: "https://shop.test/orders" });
    const other = seed.createCollection("Elsewhere");
    const target = seed.createFolder(other.id, "Target")!;
    await seed.flush();
    seed.dispose();
    const { laptop, network, desktop, conflicts } = await laptopAndDesktop();

    network.offline = true;
    // One batch: the folder's move first, then the edit of the request below it.
    laptop.editTogether(() => {
      expect(laptop.move(folder.id, elsewhere === "rename" ? other.id : target.id, null)).toBeNull();
      laptop.updatePayload(request.id, { ...payloadOf(laptop.get(request.id))!, url: "https://shop.test/orders?mine" });
    });
    await laptop.flush().catch(() => undefined);
    if (elsewhere === "rename") desktop.rename(folder.id, "Orders (theirs)");
    else desktop.remove(target.id);
    desktop.updatePayload(request.id, { ...payloadOf(desktop.get(request.id))!, url: "https://shop.test/orders?theirs" });
    await desktop.flush();
    if (pulled) await laptop.pull();
    network.offline = false;
    await laptop.retryNow();

    expect(conflicts.map((event) => [event.id, payloadOf(event.local)?.url, payloadOf(event.current)?.url])).toContainEqual([
      request.id,
      "https://shop.test/orders?mine",
      "https://shop.test/orders?theirs",
    ]);
    expect(laptop.get(request.id)?.collectionId).toBe(home.id);
    for (const engine of [laptop, desktop]) engine.dispose();
  });
});

describe("a new request waiting below a folder another device deleted", () => {
  it("is not lost without a word when the user deletes a folder around it: the server's refusal tells of it", async () => {
    const seed = engineOn(first);
    await seed.load();
    const home = seed.createCollection("Waiting below a deleted folder");
    const outer = seed.createFolder(home.id, "Outer")!;
    const folder = seed.createFolder(outer.id, "Orders")!;
    await seed.flush();
    seed.dispose();
    // The laptop's sends fail until the network comes back.
    let offline = true;
    const api = {
      ...first.api,
      items: {
        ...first.api.items,
        batch: (...args: Parameters<typeof first.api.items.batch>) =>
          offline ? Promise.reject(networkError(new TypeError("Failed to fetch"))) : first.api.items.batch(...args),
      },
    };
    const laptop = new WorkspaceSyncEngine({ workspaceId, userId, api, keyRing: new MapKeyRing().set(workspaceId, 1, workspaceKey), persistence: createMemoryPersistence() });
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    const refused: ItemErrorEvent[] = [];
    laptop.onError((event) => refused.push(event));

    laptop.rename(home.id, "Renamed offline");
    await laptop.flush().catch(() => undefined);
    const request = laptop.createRequest(folder.id, { name: "Draft" });
    desktop.remove(folder.id);
    await desktop.flush();
    await laptop.pull();
    // The user can't see the request any more: its folder is gone.
    expect(JSON.stringify(laptop.tree())).not.toContain(request.id);
    laptop.remove(outer.id);
    offline = false;
    await laptop.retryNow();

    expect(refused.map((event) => [event.id, (event.local?.payload as { name?: string } | undefined)?.name])).toEqual([[request.id, "Draft"]]);
    expect(refused[0]!.local?.deleted).toBe(false);
    laptop.dispose();
    desktop.dispose();
  });
});

describe("a delete made without seeing what changed below it", () => {
  async function shop(name: string) {
    const seed = engineOn(first);
    await seed.load();
    const home = seed.createCollection(name);
    const folder = seed.createFolder(home.id, "Orders")!;
    const request = seed.createRequest(folder.id, { name: "List orders", url: "https://shop.test/orders" });
    const inner = seed.createFolder(folder.id, "Archive")!;
    const nested = seed.createRequest(inner.id, { name: "Old orders" });
    await seed.flush();
    seed.dispose();
    return { home, folder, request, inner, nested };
  }

  const urlOf = (engine: WorkspaceSyncEngine, id: string) => payloadOf(engine.get(id))?.url;

  /** The folder and everything below it gone, the collection kept, on the device and on the server. */
  async function expectFolderGone(device: WorkspaceSyncEngine, items: Awaited<ReturnType<typeof shop>>) {
    const reader = engineOn(second);
    await reader.load();
    for (const engine of [device, reader]) {
      for (const id of [items.folder.id, items.inner.id, items.nested.id, items.request.id]) expect(engine.get(id), id).toBeUndefined();
      expect(engine.get(items.home.id)?.id).toBe(items.home.id);
    }
    reader.dispose();
  }

  it.each([
    { case: "an edit deep below the deleted folder", target: "folder", restart: false },
    { case: "an edit below the deleted collection", target: "home", restart: false },
    { case: "an edit below, with the delete waiting through a restart", target: "folder", restart: true },
  ] as const)("is refused as a conflict after $case, and the other device's edit stays", async ({ target, restart }) => {
    const items = await shop(`Unseen ${target} ${restart}`);
    const persistence = createMemoryPersistence();
    let { engine: laptop, network } = laptopOn(persistence);
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    if (restart) {
      network.offline = true;
      laptop.remove(items[target].id);
      await laptop.flush().catch(() => undefined);
      await laptop.settled();
    }
    desktop.updatePayload(items.nested.id, { ...payloadOf(desktop.get(items.nested.id))!, url: "https://shop.test/orders/old?theirs" });
    await desktop.flush();
    if (restart) {
      laptop.dispose();
      ({ engine: laptop, network } = laptopOn(persistence));
    }
    const conflicts: ConflictEvent[] = [];
    laptop.onConflict((event) => conflicts.push(event));
    if (restart) await laptop.load();
    else laptop.remove(items[target].id);
    await laptop.flush();
    await laptop.pull();

    expect(conflicts.map((event) => [event.id, event.local?.deleted, event.current.deleted])).toEqual([[items[target].id, true, false]]);
    const reader = engineOn(second);
    await reader.load();
    for (const engine of [laptop, reader]) {
      expect(urlOf(engine, items.nested.id)).toBe("https://shop.test/orders/old?theirs");
      for (const { id } of Object.values(items)) expect(engine.get(id)?.id, id).toBe(id);
    }
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });

  it("counts what a folder's delete takes as waiting for the server until it answers, refused or accepted", async () => {
    const items = await shop("Waiting delete");
    const laptop = engineOn(first);
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    desktop.updatePayload(items.nested.id, { ...payloadOf(desktop.get(items.nested.id))!, url: "https://shop.test/orders/old?theirs" });
    await desktop.flush();
    const taken = [items.folder.id, items.request.id, items.inner.id, items.nested.id];
    const waiting = () => taken.map((id) => laptop.isDeletePending(id));

    laptop.remove(items.folder.id);
    expect(waiting()).toEqual([true, true, true, true]);
    await laptop.flush();
    expect(waiting()).toEqual([false, false, false, false]);
    for (const id of taken) expect(laptop.get(id)?.id, id).toBe(id);

    laptop.remove(items.folder.id);
    await laptop.flush();
    expect(waiting()).toEqual([false, false, false, false]);
    for (const id of taken) expect(laptop.get(id), id).toBeUndefined();
    for (const engine of [laptop, desktop]) engine.dispose();
  });

  it("still goes through after the user's own edits below went first in a batch of their own", async () => {
    const items = await shop("Own edits below");
    const { engine: laptop, network } = laptopOn();
    await laptop.load();
    const conflicts: ConflictEvent[] = [];
    laptop.onConflict((event) => conflicts.push(event));
    network.offline = true;
    laptop.updatePayload(items.nested.id, { ...payloadOf(laptop.get(items.nested.id))!, url: "https://shop.test/orders/old?mine" });
    await laptop.flush().catch(() => undefined);
    // The failed batch is never merged into: the delete waits in a batch of its own.
    laptop.createRequest(items.inner.id, { name: "Made offline" });
    laptop.remove(items.folder.id);
    network.offline = false;
    await laptop.retryNow();

    expect(conflicts).toEqual([]);
    await expectFolderGone(laptop, items);
    laptop.dispose();
  });

  it("still goes through when the device quit after its own edit below was taken and started again over its file", async () => {
    const items = await shop("Own edit, then a restart");
    const dir = mkdtempSync(path.join(tmpdir(), "velorn-device-"));
    const dbFile = path.join(dir, "velorn.db");
    const cipher = createRowCipher(generateWorkspaceKey());
    const storeOn = (db: SqliteFileDatabase) => createSqliteLocalStore({ db, cipher, userId }).persistence;
    try {
      const before = new SqliteFileDatabase(dbFile);
      const { engine: laptop, network, pullHung } = laptopOn(storeOn(before));
      await laptop.load();
      network.offline = true;
      laptop.updatePayload(items.nested.id, { ...payloadOf(laptop.get(items.nested.id))!, url: "https://shop.test/orders/old?mine" });
      await laptop.flush().catch(() => undefined);
      laptop.remove(items.folder.id);
      // Back online, the edit's batch is taken; the user quits while the pull after it is under way.
      network.offline = false;
      network.afterSend = "hangs";
      void laptop.retryNow();
      await pullHung;
      await laptop.settled();
      laptop.dispose();
      before.close();

      const after = new SqliteFileDatabase(dbFile);
      try {
        const { engine: restarted } = laptopOn(storeOn(after));
        const conflicts: ConflictEvent[] = [];
        restarted.onConflict((event) => conflicts.push(event));
        await restarted.load();
        await restarted.flush();
        await restarted.settled();

        expect(conflicts).toEqual([]);
        await expectFolderGone(restarted, items);
        restarted.dispose();
      } finally {
        after.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("still goes through when the pull after the user's own edit below failed", async () => {
    const items = await shop("Own edit, then a failed pull");
    const { engine: laptop, network } = laptopOn();
    await laptop.load();
    const conflicts: ConflictEvent[] = [];
    laptop.onConflict((event) => conflicts.push(event));
    network.afterSend = "fails";
    laptop.updatePayload(items.nested.id, { ...payloadOf(laptop.get(items.nested.id))!, url: "https://shop.test/orders/old?mine" });
    await laptop.flush();
    expect(laptop.getSnapshot().lastErrorCode).toBe("UNAVAILABLE");
    laptop.remove(items.folder.id);
    await laptop.flush();
    await laptop.pull();

    expect(conflicts).toEqual([]);
    await expectFolderGone(laptop, items);
    laptop.dispose();
  });

  it("keeps the position its user had seen while the delete waits uncommitted without the workspace key", async () => {
    const items = await shop("Uncommitted delete");
    const ring = new MapKeyRing().set(workspaceId, 1, workspaceKey);
    const current = ring.current.bind(ring);
    let locked = false;
    ring.current = (id) => (locked ? undefined : current(id));
    const laptop = new WorkspaceSyncEngine({ workspaceId, userId, api: first.api, keyRing: ring, persistence: createMemoryPersistence() });
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    const conflicts: ConflictEvent[] = [];
    laptop.onConflict((event) => conflicts.push(event));
    locked = true;
    laptop.rename(items.home.id, "Renamed without the key");
    laptop.remove(items.folder.id);
    expect(laptop.getSnapshot().lastErrorCode).toBe("MissingWorkspaceKeyError");
    desktop.updatePayload(items.nested.id, { ...payloadOf(desktop.get(items.nested.id))!, url: "https://shop.test/orders/old?theirs" });
    await desktop.flush();
    // The pull brings the desktop's edit in, below a folder the user deleted already: they never see it.
    await laptop.pull();
    locked = false;
    await laptop.retry();
    await laptop.pull();

    expect(conflicts.map((event) => event.id)).toEqual([items.folder.id]);
    expect(urlOf(laptop, items.nested.id)).toBe("https://shop.test/orders/old?theirs");
    laptop.dispose();
    desktop.dispose();
  });

  it.each([
    { case: "a waiting delete of the request", restart: false, hide: "delete" },
    { case: "a waiting move of the request out of it", restart: false, hide: "move" },
    { case: "a waiting delete of the request, read back after a restart", restart: true, hide: "delete" },
    { case: "a waiting move of the request out of it, read back after a restart", restart: true, hide: "move" },
  ] as const)("is refused when $case hid another device's newer version of it", async ({ restart, hide }) => {
    const items = await shop(`Hidden by ${hide} ${restart}`);
    const dir = mkdtempSync(path.join(tmpdir(), "velorn-device-"));
    const dbFile = path.join(dir, "velorn.db");
    const cipher = createRowCipher(generateWorkspaceKey());
    const storeOn = (db: SqliteFileDatabase) => createSqliteLocalStore({ db, cipher, userId }).persistence;
    let db = new SqliteFileDatabase(dbFile);
    let { engine: laptop, network } = laptopOn(storeOn(db));
    const desktop = engineOn(second);
    try {
      await Promise.all([laptop.load(), desktop.load()]);
      network.offline = true;
      if (hide === "delete") laptop.remove(items.request.id);
      else expect(laptop.move(items.request.id, items.home.id, null)).toBeNull();
      await laptop.flush().catch(() => undefined);
      desktop.rename(items.request.id, "Renamed elsewhere");
      await desktop.flush();
      // The desktop's version is confirmed here, behind the user's own waiting change; the send the
      // pull starts fails offline.
      await laptop.pull();
      await laptop.flush().catch(() => undefined);
      await laptop.settled();
      if (restart) {
        laptop.dispose();
        db.close();
        db = new SqliteFileDatabase(dbFile);
        ({ engine: laptop, network } = laptopOn(storeOn(db)));
        network.offline = true;
        await laptop.load();
      }
      const conflicts: ConflictEvent[] = [];
      laptop.onConflict((event) => conflicts.push(event));
      laptop.remove(items.folder.id);
      network.offline = false;
      await laptop.retryNow();
      await laptop.settled();

      expect(conflicts.map((event) => event.id).sort()).toEqual([items.folder.id, items.request.id].sort());
      const reader = engineOn(second);
      await reader.load();
      expect(reader.get(items.folder.id)?.id).toBe(items.folder.id);
      expect(payloadOf(reader.get(items.request.id))?.name).toBe("Renamed elsewhere");
      reader.dispose();
    } finally {
      laptop.dispose();
      desktop.dispose();
      db.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("is refused when the user's waiting edit below hid a newer version from another device", async () => {
    const items = await shop("Hidden by a waiting edit");
    const { laptop, network, desktop, conflicts } = await laptopAndDesktop();
    network.offline = true;
    laptop.updatePayload(items.request.id, { ...payloadOf(laptop.get(items.request.id))!, url: "https://shop.test/orders?mine" });
    await laptop.flush().catch(() => undefined);
    desktop.updatePayload(items.request.id, { ...payloadOf(desktop.get(items.request.id))!, url: "https://shop.test/orders?theirs" });
    await desktop.flush();
    // The laptop pulls the desktop's version but shows its own edit, which waits.
    await laptop.pull();
    expect(urlOf(laptop, items.request.id)).toBe("https://shop.test/orders?mine");
    laptop.remove(items.folder.id);
    network.offline = false;
    await laptop.retryNow();

    expect(conflicts.map((event) => event.id).sort()).toEqual([items.folder.id, items.request.id].sort());
    const reader = engineOn(second);
    await reader.load();
    for (const engine of [laptop, reader]) {
      expect(engine.get(items.folder.id)?.id).toBe(items.folder.id);
      expect(urlOf(engine, items.request.id)).toBe("https://shop.test/orders?theirs");
    }
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });
});

describe("the user's own delete refused as a conflict", () => {
  async function orders(name: string) {
    const seed = engineOn(first);
    await seed.load();
    const home = seed.createCollection(name);
    const folder = seed.createFolder(home.id, "Orders")!;
    const request = seed.createRequest(folder.id, { name: "List orders" });
    await seed.flush();
    seed.dispose();
    return { home, folder, request };
  }

  /** The desktop renames `renamedId`; the laptop, not having pulled that, deletes the folder and is refused. */
  async function deleteAfterRename(laptop: WorkspaceSyncEngine, desktop: WorkspaceSyncEngine, folderId: string, renamedId: string, name: string) {
    desktop.rename(renamedId, name);
    await desktop.flush();
    laptop.remove(folderId);
    await laptop.flush();
    await laptop.pull();
  }

  it.each([
    { case: "Keep mine after the folder was renamed elsewhere", renamed: "folder", choice: "mine" },
    { case: "Keep mine after a request below was renamed elsewhere", renamed: "request", choice: "mine" },
    { case: "Use theirs after the folder was renamed elsewhere", renamed: "folder", choice: "theirs" },
  ] as const)("$case", async ({ renamed, choice }) => {
    const { home, folder, request } = await orders(`Refused delete ${renamed} ${choice}`);
    const laptop = keepingEngine((event) => keepConflict(userId, workspaceId, event));
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    const target = { folder, request }[renamed];
    await deleteAfterRename(laptop, desktop, folder.id, target.id, "Renamed elsewhere");
    expect(tabsStore.getState().conflictEvents[folder.id]?.local?.deleted).toBe(true);
    expect(laptop.get(target.id)?.payload?.name).toBe("Renamed elsewhere");

    if (choice === "mine") expect(keepMine(laptop, { userId, workspaceId }, folder.id)).toBe(true);
    else takeTheirs(folder.id);
    await laptop.flush();
    expect(tabsStore.getState().conflicts[folder.id]).toBeUndefined();

    const reader = engineOn(second);
    await reader.load();
    for (const engine of [laptop, reader]) {
      if (choice === "mine") for (const { id } of [folder, request]) expect(engine.get(id), id).toBeUndefined();
      else expect(engine.get(folder.id)?.payload?.name).toBe("Renamed elsewhere");
      expect(engine.get(home.id)?.id).toBe(home.id);
    }
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });

  it.each([
    { case: "a request below changed after the device last pulled", changed: "request", pulled: false },
    { case: "the folder changed again and was pulled while the user decided", changed: "folder", pulled: true },
  ] as const)("is refused again when $case", async ({ changed, pulled }) => {
    const { folder, request } = await orders(`Refused delete kept late ${changed}`);
    const laptop = engineOn(first);
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    const conflicts: ConflictEvent[] = [];
    laptop.onConflict((event) => conflicts.push(event));
    const target = { folder, request }[changed];
    await deleteAfterRename(laptop, desktop, folder.id, target.id, "Renamed first");
    // While the user decides, the desktop changes it again, a change the user was never shown.
    desktop.rename(target.id, "Renamed while deciding");
    await desktop.flush();
    if (pulled) await laptop.pull();
    laptop.keepMyDelete(folder.id, conflicts[0]!.current.version);
    await laptop.flush();
    await laptop.pull();

    expect(conflicts.map((event) => [event.id, event.local?.deleted])).toEqual([
      [folder.id, true],
      [folder.id, true],
    ]);
    expect(laptop.get(target.id)?.payload?.name).toBe("Renamed while deciding");
    for (const engine of [laptop, desktop]) engine.dispose();
  });
});

describe("Keep mine while the other device goes on editing", () => {
  it("keeps the other device's later change to a field the user never touched", async () => {
    // The user's side of each conflict is kept with the unsaved documents, in the page's local store.
    installPageStorage();
    const services = installLocalStoreServices();
    onTestFinished(() => services.close());
    const request = await seeded((seed) => seed.createRequest(seed.createCollection("Kept twice").id, { name: "List orders", url: "https://shop.test/orders", method: "GET" }));
    const laptop = keepingEngine((event) => keepConflict(userId, workspaceId, event));
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    const conflicts: ConflictEvent[] = [];
    laptop.onConflict((event) => conflicts.push(event));
    desktop.updatePayload(request.id, { ...payloadOf(desktop.get(request.id))!, url: "https://shop.test/orders?page=2" });
    await desktop.flush();
    laptop.rename(request.id, "Mine");
    await laptop.flush();
    await laptop.settled();
    // While the user decides, the desktop changes another field, and the laptop pulls it.
    desktop.updatePayload(request.id, { ...payloadOf(desktop.get(request.id))!, method: "POST" });
    await desktop.flush();
    await laptop.pull();
    expect(keepMine(laptop, { userId, workspaceId }, request.id)).toBe(true);
    await laptop.flush();
    await laptop.settled();
    expect(conflicts).toHaveLength(2);
    expect(keepMine(laptop, { userId, workspaceId }, request.id)).toBe(true);
    await laptop.flush();

    const reader = engineOn(second);
    await reader.load();
    expect(payloadOf(reader.get(request.id))).toMatchObject({ name: "Mine", url: "https://shop.test/orders?page=2", method: "POST" });
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });
  it("keeps the other device's change when the user's edit was read back after a restart over the newer version a pull stored", async () => {
    installPageStorage();
    const services = installLocalStoreServices();
    onTestFinished(() => services.close());
    const request = await seeded((seed) => seed.createRequest(seed.createCollection("Kept after a restart").id, { name: "List orders", url: "https://shop.test/orders" }));
    const { dbFile, cipher, network, api } = deviceFiles();
    const laptopOver = (db: SqliteFileDatabase) => keepingEngine((event) => keepConflict(userId, workspaceId, event), createSqliteLocalStore({ db, cipher, userId }).persistence, api);
    const owner = { userId, workspaceId };
    let db = new SqliteFileDatabase(dbFile);
    let laptop = laptopOver(db);
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load(), tabActions.hydrate(userId, workspaceId)]);
    // The user renames the request in its editor and saves, offline.
    tabActions.open(userId, workspaceId, request.id);
    const saved = laptop.get(request.id)!.payload!;
    tabActions.setDraft(request.id, { ...saved, name: "Mine" }, { owner, type: "request", saved });
    expect(saveDocument(laptop, request.id)).toBe("saved");
    await laptop.flush().catch(() => undefined);
    desktop.updatePayload(request.id, { ...payloadOf(desktop.get(request.id))!, url: "https://shop.test/orders?theirs" });
    await desktop.flush();
    await laptop.pull();
    await laptop.flush().catch(() => undefined);
    await Promise.all([laptop.settled(), draftsSaved(userId, workspaceId)]);

    // The application starts again over the same files, and the network is back.
    laptop.dispose();
    db.close();
    runSignOutResets();
    services.restart();
    db = new SqliteFileDatabase(dbFile);
    onTestFinished(() => db.close());
    laptop = laptopOver(db);
    network.offline = false;
    await Promise.all([laptop.load(), tabActions.hydrate(userId, workspaceId)]);
    await laptop.flush();
    await laptop.settled();
    expect(tabsStore.getState().conflicts[request.id]).toBe(true);
    expect(keepMine(laptop, owner, request.id)).toBe(true);
    await laptop.flush();

    const reader = engineOn(second);
    await reader.load();
    expect(payloadOf(reader.get(request.id))).toMatchObject({ name: "Mine", url: "https://shop.test/orders?theirs" });
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });
});

describe("the user's side of a conflict that this device could not keep", () => {
  it("leaves the edit waiting on the device, says so, and offers the conflict again once it can be kept", async () => {
    const request = await seeded((seed) => seed.createRequest(seed.createCollection("Not kept").id, { name: "List orders" }));
    let full = true;
    const persistence = createMemoryPersistence();
    const laptop = keepingEngine(async () => {
      if (full) throw new Error("database or disk is full");
    }, persistence);
    const desktop = engineOn(second);
    await Promise.all([laptop.load(), desktop.load()]);
    const conflicts: ConflictEvent[] = [];
    laptop.onConflict((event) => conflicts.push(event));
    desktop.rename(request.id, "Theirs");
    await desktop.flush();
    laptop.rename(request.id, "Mine");
    await laptop.flush().catch(() => undefined);
    await laptop.settled();

    expect(laptop.getSnapshot()).toMatchObject({ status: "error", lastErrorCode: "CONFLICT_NOT_KEPT", lastErrorMessage: expect.stringContaining("database or disk is full") });
    expect(payloadOf(laptop.get(request.id))?.name).toBe("Mine");
    expect((await persistence.outbox.peek(workspaceId)).flatMap((record) => record.ops.map((op) => op.id))).toEqual([request.id]);

    full = false;
    await laptop.retry();
    await laptop.settled();
    expect(conflicts.map((event) => [payloadOf(event.local)?.name, payloadOf(event.current)?.name])).toEqual([
      ["Mine", "Theirs"],
      ["Mine", "Theirs"],
    ]);
    expect(await persistence.outbox.peek(workspaceId)).toEqual([]);
    expect(laptop.getSnapshot().status).toBe("idle");
    for (const engine of [laptop, desktop]) engine.dispose();
  });
});

describe("a collection's delete after a waiting move out of it", () => {
  it.each([
    { folderState: "another device's" },
    { folderState: "the device's own rename" },
  ])("is offered as a conflict, not taken with the folder, when the server refuses the move (the folder's state: $folderState)", async ({ folderState }) => {
    const { home, folder, request } = await seeded((seed) => {
      const home = seed.createCollection(`Deleted after a move out (${folderState})`);
      const folder = seed.createFolder(home.id, "Moved out")!;
      return { home, folder, request: seed.createRequest(folder.id, { name: "Keep me" }) };
    });
    const { elsewhere } = await seeded((seed) => ({ elsewhere: seed.createFolder(seed.createCollection("Elsewhere").id, "Gone before the move")! }));
    const conflicts: string[] = [];
    const devices = await laptopOverFile((laptop) => laptop.onConflict((event) => conflicts.push(event.id)));
    if (folderState === "the device's own rename") {
      devices.network.offline = false;
      devices.laptop.rename(folder.id, "Moved out, renamed here");
      await devices.laptop.flush();
      devices.network.offline = true;
    }
    expect(devices.laptop.move(folder.id, elsewhere.id, null)).toBeNull();
    devices.laptop.remove(home.id);
    await devices.laptop.flush().catch(() => undefined);
    // The folder moved into is deleted before the move reaches the server, which refuses it.
    devices.desktop.remove(elsewhere.id);
    await devices.desktop.flush();

    devices.network.offline = false;
    await devices.laptop.retryNow().catch(() => undefined);
    await devices.laptop.settled();
    expect(conflicts).toContain(home.id);
    await devices.desktop.pull();
    expect([devices.desktop.get(folder.id)?.parentId, payloadOf(devices.desktop.get(request.id))?.name]).toEqual([home.id, "Keep me"]);
    for (const engine of [devices.laptop, devices.desktop]) engine.dispose();
  });
});

describe("two devices moving two folders into each other", () => {
  it("keeps both folders in the tree while the move pulled would close a loop with the one waiting here", async () => {
    const { home, left, right, inside } = await seeded((seed) => {
      const home = seed.createCollection("Crossing moves");
      const left = seed.createFolder(home.id, "Left")!;
      return { home, left, right: seed.createFolder(home.id, "Right")!, inside: seed.createRequest(left.id, { name: "Inside left" }) };
    });
    const { laptop, network, desktop } = await laptopAndDesktop();
    network.offline = true;
    expect(laptop.move(left.id, right.id, null)).toBeNull();
    await laptop.flush().catch(() => undefined);
    expect(desktop.move(right.id, left.id, null)).toBeNull();
    await desktop.flush();
    await laptop.pull();
    await laptop.flush().catch(() => undefined);

    /** What the tree shows below the collection. */
    const shown = (engine: WorkspaceSyncEngine) => {
      const ids: string[] = [];
      const walk = (nodes: ReturnType<WorkspaceSyncEngine["tree"]>) => nodes.forEach((node) => (ids.push(node.item.id), walk(node.children)));
      walk(engine.tree().find((node) => node.item.id === home.id)?.children ?? []);
      return ids;
    };
    expect(shown(laptop)).toEqual(expect.arrayContaining([left.id, right.id, inside.id]));
    expect(laptop.get(right.id)?.parentId).toBe(home.id);

    network.offline = false;
    await laptop.retryNow();
    await laptop.settled();
    const reader = engineOn(second);
    await reader.load();
    for (const engine of [laptop, reader]) {
      expect(shown(engine).sort()).toEqual([left.id, right.id, inside.id].sort());
      expect([engine.get(left.id)?.parentId, engine.get(right.id)?.parentId]).toEqual([home.id, left.id]);
    }
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });
});

describe("a change of an item waiting behind an earlier one the server refuses", () => {
  it.each([
    { case: "a delete", later: "delete", made: "before", restart: false },
    { case: "a move elsewhere", later: "move", made: "before", restart: false },
    { case: "a delete read back after a restart", later: "delete", made: "before", restart: true },
    { case: "a move elsewhere read back after a restart", later: "move", made: "before", restart: true },
    { case: "a move elsewhere of a request made in the folder", later: "move", made: "offline", restart: false },
  ] as const)("$case still reaches the server", async ({ later, made, restart }) => {
    const { home, folder, other, seededRequest } = await seeded((seed) => {
      const home = seed.createCollection(`Behind a refusal ${later} ${made} ${restart}`);
      return { home, folder: seed.createFolder(home.id, "Orders")!, other: seed.createFolder(home.id, "Archive")!, seededRequest: seed.createRequest(home.id, { name: "List orders" }) };
    });
    const refused: ItemErrorEvent[] = [];
    const on = await laptopOverFile((laptop) => laptop.onError((event) => refused.push(event)));
    const { desktop } = on;

    // Offline: the request goes into the folder, tried once, so the next change waits in a batch of its own.
    const request = made === "before" ? seededRequest : on.laptop.createRequest(folder.id, { name: "New here" });
    if (made === "before") expect(on.laptop.move(request.id, folder.id, null)).toBeNull();
    await on.laptop.flush().catch(() => undefined);
    if (later === "delete") on.laptop.remove(request.id);
    else expect(on.laptop.move(request.id, other.id, null)).toBeNull();
    await on.laptop.flush().catch(() => undefined);
    desktop.remove(folder.id);
    await desktop.flush();
    if (restart) await on.restart();
    on.network.offline = false;
    await on.laptop.retryNow();
    await on.laptop.settled();
    const { laptop } = on;

    expect(refused.map((event) => [event.id, event.code])).toEqual([[request.id, "INVALID_PARENT"]]);
    const reader = engineOn(second);
    await reader.load();
    const held = (engine: WorkspaceSyncEngine) => {
      const item = engine.getSnapshot().items.get(request.id);
      return { deleted: item?.deleted, parentId: item?.parentId };
    };
    expect(held(reader)).toEqual(later === "delete" ? { deleted: true, parentId: home.id } : { deleted: false, parentId: other.id });
    expect(held(laptop)).toEqual(held(reader));
    expect(laptop.hasAnyPendingChanges()).toBe(false);
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });

  it("keeps both folders in the tree after a restart, over the device's file", async () => {
    const { home, left, right, inside } = await seeded((seed) => {
      const home = seed.createCollection("Crossing moves, restarted");
      const left = seed.createFolder(home.id, "Left")!;
      return { home, left, right: seed.createFolder(home.id, "Right")!, inside: seed.createRequest(left.id, { name: "Inside left" }) };
    });
    const devices = await laptopOverFile(() => undefined);
    expect(devices.laptop.move(left.id, right.id, null)).toBeNull();
    await devices.laptop.flush().catch(() => undefined);
    expect(devices.desktop.move(right.id, left.id, null)).toBeNull();
    await devices.desktop.flush();
    await devices.laptop.pull();
    const shown = () => [left, right, inside].map((item) => devices.laptop.tree().flatMap(function walk(node): string[] {
      return [node.item.id, ...node.children.flatMap(walk)];
    }).includes(item.id));

    await devices.restart();
    expect(shown()).toEqual([true, true, true]);
    expect(devices.laptop.get(right.id)?.parentId).toBe(home.id);

    devices.network.offline = false;
    await devices.laptop.retryNow();
    await devices.laptop.settled();
    expect(shown()).toEqual([true, true, true]);
    expect([devices.laptop.get(left.id)?.parentId, devices.laptop.get(right.id)?.parentId]).toEqual([home.id, left.id]);
    for (const engine of [devices.laptop, devices.desktop]) engine.dispose();
  });

  it("still reaches the server after a folder's move refused as closing a loop", async () => {
    const { left, right, other } = await seeded((seed) => {
      const home = seed.createCollection("Behind a loop refused");
      return { left: seed.createFolder(home.id, "Left")!, right: seed.createFolder(home.id, "Right")!, other: seed.createFolder(home.id, "Other")! };
    });
    const { laptop, network, desktop } = await laptopAndDesktop();
    const refused: ItemErrorEvent[] = [];
    laptop.onError((event) => refused.push(event));
    network.offline = true;
    expect(laptop.move(left.id, right.id, null)).toBeNull();
    await laptop.flush().catch(() => undefined);
    expect(laptop.move(left.id, other.id, null)).toBeNull();
    await laptop.flush().catch(() => undefined);
    expect(desktop.move(right.id, left.id, null)).toBeNull();
    await desktop.flush();
    network.offline = false;
    await laptop.retryNow();

    expect(refused.map((event) => [event.id, event.code])).toEqual([[left.id, "CYCLE"]]);
    const reader = engineOn(second);
    await reader.load();
    for (const engine of [laptop, reader]) expect([engine.get(left.id)?.parentId, engine.get(right.id)?.parentId]).toEqual([other.id, left.id]);
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });
});

describe("a folder's waiting delete read back after a restart", () => {
  it("takes again what it took, a subfolder whose own rename the device never pulled back too", async () => {
    const { top, sub, request } = await seeded((seed) => {
      const home = seed.createCollection("Deleted after a rename inside");
      const top = seed.createFolder(home.id, "Top")!;
      const sub = seed.createFolder(top.id, "Sub")!;
      return { top, sub, request: seed.createRequest(sub.id, { name: "List orders" }) };
    });
    const devices = await laptopOverFile(() => undefined);
    // The rename is accepted; the pull after it fails, so the device has pulled to before its state.
    Object.assign(devices.network, { offline: false, pullsFail: true });
    devices.laptop.rename(sub.id, "Sub, renamed");
    await devices.laptop.flush().catch(() => undefined);
    devices.network.offline = true;
    devices.laptop.rename(request.id, "Mine");
    devices.laptop.remove(top.id);
    await devices.laptop.flush().catch(() => undefined);
    const deletedOn = (engine: WorkspaceSyncEngine) => [top, sub, request].map((item) => engine.getSnapshot().items.get(item.id)?.deleted);
    expect(deletedOn(devices.laptop)).toEqual([true, true, true]);

    await devices.restart();
    expect(deletedOn(devices.laptop)).toEqual([true, true, true]);

    Object.assign(devices.network, { offline: false, pullsFail: false });
    await devices.laptop.retryNow();
    await devices.laptop.settled();
    await devices.desktop.pull();
    expect(deletedOn(devices.desktop)).toEqual([true, true, true]);
    for (const engine of [devices.laptop, devices.desktop]) engine.dispose();
  });

  it("takes again a subfolder pulled renamed before the delete, though a newer state hidden below lowered the position the delete carries", async () => {
    const { top, sub, request } = await seeded((seed) => {
      const home = seed.createCollection("Deleted after a pull");
      const top = seed.createFolder(home.id, "Top")!;
      const sub = seed.createFolder(top.id, "Sub")!;
      return { top, sub, request: seed.createRequest(sub.id, { name: "List orders" }) };
    });
    const devices = await laptopOverFile(() => undefined);
    devices.laptop.rename(request.id, "Mine");
    await devices.laptop.flush().catch(() => undefined);
    // The request's newer state comes before the subfolder's: the delete's position goes below both.
    devices.desktop.rename(request.id, "Theirs");
    await devices.desktop.flush();
    devices.desktop.rename(sub.id, "Sub, theirs");
    await devices.desktop.flush();
    await devices.laptop.pull();
    devices.laptop.remove(top.id);
    await devices.laptop.flush().catch(() => undefined);
    const deletedHere = () => [top, sub, request].map((item) => devices.laptop.getSnapshot().items.get(item.id)?.deleted);
    expect(deletedHere()).toEqual([true, true, true]);

    await devices.restart();
    expect(deletedHere()).toEqual([true, true, true]);
    for (const engine of [devices.laptop, devices.desktop]) engine.dispose();
  });

  it("leaves what is inside a folder the user edited after the delete, though another device moved the folder in", async () => {
    const { top, sub, moved, request } = await seeded((seed) => {
      const home = seed.createCollection("Moved in after a delete");
      const top = seed.createFolder(home.id, "Top")!;
      const moved = seed.createFolder(home.id, "Moved")!;
      return { top, sub: seed.createFolder(top.id, "Sub")!, moved, request: seed.createRequest(moved.id, { name: "List orders" }) };
    });
    const devices = await laptopOverFile(() => undefined);
    devices.laptop.remove(top.id);
    devices.laptop.rename(moved.id, "Moved, mine");
    await devices.laptop.flush().catch(() => undefined);
    expect(devices.desktop.move(moved.id, sub.id, null)).toBeNull();
    await devices.desktop.flush();
    await devices.laptop.pull();
    const shownHere = () => [moved, request].map((item) => devices.laptop.getSnapshot().items.get(item.id)).map((item) => [item?.deleted, item?.parentId]);
    expect(shownHere()).toEqual([[false, moved.parentId], [false, moved.id]]);

    await devices.restart();
    expect(shownHere()).toEqual([[false, moved.parentId], [false, moved.id]]);
    for (const engine of [devices.laptop, devices.desktop]) engine.dispose();
  });

  it.each([
    { change: "moves the subfolder out", edited: true, shown: [false, "Sub"], inside: [false, "Mine"] },
    // Still below the deleted folder, out of the user's sight: nothing of theirs there is given back to edit.
    { change: "renames the subfolder in place", edited: true, shown: [false, "Sub, theirs"], inside: [true, "Mine"] },
    { change: "renames the subfolder in place", edited: false, shown: [false, "Sub, theirs"], inside: [false, "List orders"] },
    { change: "deletes the subfolder", edited: true, shown: [true, "Sub"], inside: [true, "Mine"] },
  ])("gives back what it took inside a subfolder when another device $change (request edited here: $edited), the user's own waiting edit only where the tree shows it", async ({ change, edited, shown, inside }) => {
    const { top, sub, request } = await seeded((seed) => {
      const home = seed.createCollection(`Deleted, then another device ${change} (${edited})`);
      const top = seed.createFolder(home.id, "Top")!;
      const sub = seed.createFolder(top.id, "Sub")!;
      return { top, sub, request: seed.createRequest(sub.id, { name: "List orders" }) };
    });
    const devices = await laptopOverFile(() => undefined);
    if (edited) devices.laptop.rename(request.id, "Mine");
    devices.laptop.remove(top.id);
    await devices.laptop.flush().catch(() => undefined);
    if (change === "moves the subfolder out") expect(devices.desktop.move(sub.id, top.parentId, null)).toBeNull();
    else if (change === "deletes the subfolder") devices.desktop.remove(sub.id);
    else devices.desktop.rename(sub.id, "Sub, theirs");
    await devices.desktop.flush();
    await devices.laptop.pull();
    const shownHere = () => [sub, request].map((item) => devices.laptop.getSnapshot().items.get(item.id)).map((item) => [item?.deleted, payloadOf(item)?.name ?? item?.payload?.name]);
    expect(shownHere()).toEqual([shown, inside]);

    await devices.restart();
    expect(shownHere()).toEqual([shown, inside]);
    for (const engine of [devices.laptop, devices.desktop]) engine.dispose();
  });

  it("takes only what its user saw below it, not an edited request another device's move brought in since", async () => {
    const { top, inner, moved, request } = await seeded((seed) => {
      const home = seed.createCollection("Deleted before a move in");
      const top = seed.createFolder(home.id, "Top")!;
      const moved = seed.createFolder(home.id, "Moved")!;
      return { top, inner: seed.createFolder(top.id, "Inner")!, moved, request: seed.createRequest(moved.id, { name: "List orders" }) };
    });
    const conflicts: ConflictEvent[] = [];
    const on = await laptopOverFile((laptop) => laptop.onConflict((event) => conflicts.push(event)));
    const { desktop } = on;

    // Offline, the user renames the request and then deletes a folder the request is not in.
    on.laptop.rename(request.id, "Mine");
    await on.laptop.flush().catch(() => undefined);
    on.laptop.remove(top.id);
    await on.laptop.flush().catch(() => undefined);
    desktop.rename(request.id, "Theirs");
    expect(desktop.move(moved.id, inner.id, null)).toBeNull();
    await desktop.flush();
    await on.laptop.pull();
    const before = on.laptop.getSnapshot().items.get(request.id);
    expect([before?.deleted, payloadOf(before)?.name]).toEqual([false, "Mine"]);

    await on.restart();
    const after = on.laptop.getSnapshot().items.get(request.id);
    expect([after?.deleted, payloadOf(after)?.name]).toEqual([false, "Mine"]);

    on.network.offline = false;
    await on.laptop.retryNow();
    await on.laptop.settled();
    const { laptop } = on;
    const offered = conflicts.find((event) => event.id === request.id);
    expect([offered?.local?.deleted, payloadOf(offered?.local)?.name, payloadOf(offered?.current)?.name]).toEqual([false, "Mine", "Theirs"]);
    for (const engine of [laptop, desktop]) engine.dispose();
  });
});

describe("a delete around a folder whose own delete waits", () => {
  it("does not take another device's change that came below that folder after it was deleted here", async () => {
    const { home, folder, request } = await seeded((seed) => {
      const home = seed.createCollection("Around a waiting delete");
      const folder = seed.createFolder(home.id, "Orders")!;
      return { home, folder, request: seed.createRequest(folder.id, { name: "List orders" }) };
    });
    const { laptop, network, desktop, conflicts } = await laptopAndDesktop();
    network.offline = true;
    laptop.remove(folder.id);
    await laptop.flush().catch(() => undefined);
    desktop.rename(request.id, "Theirs");
    await desktop.flush();
    // The rename comes in below the folder the user deleted: the tree never shows it.
    await laptop.pull();
    expect(JSON.stringify(laptop.tree())).not.toContain(request.id);
    laptop.remove(home.id);
    network.offline = false;
    await laptop.retryNow();

    expect(conflicts.map((event) => event.id)).toContain(home.id);
    const reader = engineOn(second);
    await reader.load();
    expect(payloadOf(reader.get(request.id))?.name).toBe("Theirs");
    for (const engine of [laptop, desktop, reader]) engine.dispose();
  });
});

describe("a folder moved out of one the user deleted while the delete waits", () => {
  it("comes back with everything in it, before and after the delete is answered", async () => {
    const { outer, folder, request, other } = await seeded((seed) => {
      const home = seed.createCollection("Moved out of a waiting delete");
      const outer = seed.createFolder(home.id, "Outer")!;
      const folder = seed.createFolder(outer.id, "Orders")!;
      return { outer, folder, request: seed.createRequest(folder.id, { name: "List orders" }), other: seed.createFolder(home.id, "Other")! };
    });
    const { laptop, network, desktop } = await laptopAndDesktop();
    network.offline = true;
    laptop.remove(outer.id);
    await laptop.flush().catch(() => undefined);
    expect(desktop.move(folder.id, other.id, null)).toBeNull();
    desktop.remove(outer.id);
    await desktop.flush();
    const shown = () => [laptop.get(folder.id)?.parentId, laptop.get(request.id)?.parentId];

    await laptop.pull();
    expect(shown()).toEqual([other.id, folder.id]);
    network.offline = false;
    await laptop.retryNow();
    expect(shown()).toEqual([other.id, folder.id]);
    for (const engine of [laptop, desktop]) engine.dispose();
  });
});

describe("a folder deleted after its earlier edit and a move out of it, waiting together", () => {
  it.each([false, true])("leaves the moved folder and what is in it (restarted before sending: %s)", async (restarted) => {
    const { top, inner, request, other } = await seeded((seed) => {
      const home = seed.createCollection("Moved out, then deleted");
      const top = seed.createFolder(home.id, "Top")!;
      const inner = seed.createFolder(top.id, "Inner")!;
      return { top, inner, request: seed.createRequest(inner.id, { name: "List orders" }), other: seed.createRequest(home.id, { name: "Other" }) };
    });
    const on = await laptopOverFile(() => undefined);

    // Offline: a first send fails, so the edits after it wait together in one batch, the folder's
    // rename after the request's edit and ahead of the move that the user made before deleting the folder.
    on.laptop.rename(other.id, "Sent first");
    await on.laptop.flush().catch(() => undefined);
    on.laptop.rename(request.id, "Mine");
    on.laptop.rename(top.id, "Renamed");
    expect(on.laptop.move(inner.id, top.parentId, null)).toBeNull();
    on.laptop.remove(top.id);
    await on.laptop.flush().catch(() => undefined);
    if (restarted) await on.restart();
    const shown = on.laptop.getSnapshot().items;
    expect([shown.get(inner.id)?.deleted, shown.get(request.id)?.deleted, payloadOf(shown.get(request.id))?.name]).toEqual([false, false, "Mine"]);

    on.network.offline = false;
    await on.laptop.retryNow();
    await on.laptop.settled();
    const held = await Promise.all([top, inner, request].map((item) => storedItem(first, item.id)));
    expect(held.map((item) => [item?.deleted, item?.parentId])).toEqual([
      [true, top.parentId],
      [false, top.parentId],
      [false, inner.id],
    ]);
    expect(payloadOf(on.laptop.getSnapshot().items.get(request.id))?.name).toBe("Mine");
    for (const engine of [on.laptop, on.desktop]) engine.dispose();
  });
});

/** What the server holds of an item, read through a fresh pull. */
async function storedItem(app: Installation, id: string) {
  const page = await app.api.items.changes(workspaceId, 0, 1000);
  return page.items.find((item) => item.id === id);
}
