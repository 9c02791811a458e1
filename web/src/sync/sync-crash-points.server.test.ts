// @vitest-environment node
import { base64Codec, sealWorkspaceMeta, type WorkspaceItem } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { v7 as uuidv7 } from "uuid";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { networkError } from "../api/api-error";
import { generateWorkspaceKey } from "../crypto/workspace-keys";
import { createMemoryPersistence } from "../platform/memory-local-store";
import type { SyncPersistence } from "../platform/local-store";
import { createRowCipher } from "../platform/row-cipher";
import { createSqliteLocalStore } from "../platform/sqlite-local-store";
import { createInstallation, signUpThrough, startDevServer, type Installation, type RunningServer } from "../test/dev-server";
import { SqliteFileDatabase } from "../test/sqlite-file-database";
import { WorkspaceSyncEngine, type SyncApi } from "./sync-engine";
import type { ConflictEvent, ItemErrorEvent } from "./sync-types";
import type { CrashDeviceConfig } from "./testing/crash-device";

// A device killed just before each write to its SQLite file during a send and during a purge, then
// started again over the same file against the real development server.
let server: RunningServer;
let app: Installation;
let identity: { email: string; password: string };
let userId: string;
let workspaceId: string;
let workspaceKey: Uint8Array;

beforeAll(async () => {
  await readyCrypto();
  workspaceKey = generateWorkspaceKey();
  server = await startDevServer();
  app = createInstallation(server);
  const signedUp = await signUpThrough(server, app);
  identity = signedUp.identity;
  userId = signedUp.signedIn.user.id;
  workspaceId = uuidv7();
  const ring = new MapKeyRing().set(workspaceId, 1, workspaceKey);
  await app.api.workspaces.create({
    id: workspaceId,
    name: sealWorkspaceMeta(workspaceId, ring, { schemaVersion: 1, name: "Crash", description: "" }),
    keyGrant: { keyVersion: 1, sealedKey: base64Codec.encode(randomBytes(80)) },
  });
});

afterAll(async () => {
  await server?.close();
});

function engineOver(persistence: SyncPersistence = createMemoryPersistence(), api: SyncApi = app.api) {
  return new WorkspaceSyncEngine({ workspaceId, userId, api, keyRing: new MapKeyRing().set(workspaceId, 1, workspaceKey), persistence });
}

/** The server as a device sees it that starts without a network: the first pull fails. */
function offlineAtFirst(): SyncApi {
  let failed = false;
  return {
    items: {
      ...app.api.items,
      changes: (...args) => {
        if (failed) return app.api.items.changes(...args);
        failed = true;
        return Promise.reject(networkError(new TypeError("fetch failed")));
      },
    },
  };
}

const nameOf = (item: WorkspaceItem | undefined) => (item?.payload as { name?: string } | null | undefined)?.name;

/** Runs the device until it kills itself (true) or plays to the end (false). */
async function runDevice(config: CrashDeviceConfig): Promise<boolean> {
  const device = spawn(process.execPath, ["--import", "tsx", path.resolve(import.meta.dirname, "testing/crash-device.ts")], {
    env: { ...process.env, VELORN_CRASH_DEVICE_CONFIG: JSON.stringify(config) },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const ended = () => device.exitCode !== null || device.signalCode !== null;
  try {
    return await new Promise<boolean>((resolve, reject) => {
      device.once("exit", (code, signal) => (signal === "SIGKILL" ? resolve(true) : reject(new Error(`the device ended (${code ?? signal})`))));
      createInterface({ input: device.stdout! }).once("line", () => resolve(false));
    });
  } finally {
    if (!ended()) device.kill("SIGKILL");
    await new Promise((resolve) => (ended() ? resolve(null) : device.once("exit", resolve)));
  }
}

/**
 * The device started again over its file without a network: it loads what it stored, `edit` makes
 * its change (once the network is back when the item is only on the server), and everything is sent.
 */
async function restart(dbFile: string, localDbKey: Uint8Array, edit: (engine: WorkspaceSyncEngine) => boolean) {
  const db = new SqliteFileDatabase(dbFile);
  try {
    const store = createSqliteLocalStore({ db, cipher: createRowCipher(localDbKey), userId });
    const engine = engineOver(store.persistence, offlineAtFirst());
    const conflicts: ConflictEvent[] = [];
    const refusals: ItemErrorEvent[] = [];
    engine.onConflict((event) => conflicts.push(event));
    engine.onError((event) => refusals.push(event));
    await engine.load();
    const editedOffline = edit(engine);
    await engine.retryNow();
    if (!editedOffline) {
      expect(edit(engine)).toBe(true);
      await engine.flush();
    }
    await engine.settled();
    const left = await store.persistence.outbox.peek(workspaceId);
    engine.dispose();
    return { conflicts, refusals, left, status: engine.getSnapshot().status };
  } finally {
    db.close();
  }
}

/** What the server holds, read by a fresh device. */
async function onServer() {
  const reader = engineOver();
  await reader.load();
  reader.dispose();
  return reader;
}

async function withDevice<T>(run: (dbFile: string, localDbKey: Uint8Array) => Promise<T>): Promise<T> {
  const dir = mkdtempSync(path.join(tmpdir(), "velorn-crash-"));
  try {
    return await run(path.join(dir, "velorn.db"), generateWorkspaceKey());
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function deviceConfig(dbFile: string, localDbKey: Uint8Array, fields: Pick<CrashDeviceConfig, "scenario" | "killBeforeWrite"> & Partial<CrashDeviceConfig>): CrashDeviceConfig {
  return {
    origin: server.origin,
    email: identity.email,
    password: identity.password,
    userId,
    workspaceId,
    workspaceKey: base64Codec.encode(workspaceKey),
    localDbKey: base64Codec.encode(localDbKey),
    dbFile,
    collectionId: "",
    xId: "",
    yId: "",
    theirId: "",
    ...fields,
  };
}

// Writes of a send: the batch stored, marked as attempted in the same write as it is sent at once,
// [sent], the states it made recorded as this device's own, the results stored, the batch removed,
// the pull's sequence number stored (the states the pull serves are those the results stored). The
// first write is the edit itself reaching the disk.
describe("a device killed during a send", () => {
  it.each([2, 3, 4, 5, 99])("before write %i sends the request once and takes a later edit without a conflict", async (killBeforeWrite) => {
    const seed = engineOver();
    await seed.load();
    const collection = seed.createCollection(`Send ${killBeforeWrite}`);
    await seed.flush();
    seed.dispose();
    await withDevice(async (dbFile, localDbKey) => {
      const killed = await runDevice(deviceConfig(dbFile, localDbKey, { scenario: "send", killBeforeWrite, collectionId: collection.id }));
      expect(killed).toBe(killBeforeWrite !== 99);
      const after = await restart(dbFile, localDbKey, (engine) => {
        const request = engine.children(collection.id).find((item) => nameOf(item) === "Made before the crash");
        if (request) engine.rename(request.id, "Edited after the restart");
        return request !== undefined;
      });
      expect({ conflicts: after.conflicts.length, refusals: after.refusals.length, left: after.left, status: after.status }).toEqual({
        conflicts: 0,
        refusals: 0,
        left: [],
        status: "idle",
      });
      const server = await onServer();
      expect(server.children(collection.id).map(nameOf)).toEqual(["Edited after the restart"]);
    });
  });
});

// Writes of a rename and its send: the batch stored and marked as attempted in one write, [sent], the
// state it made recorded as this device's own, the result stored, the batch removed, the pull's
// sequence number stored (the state the pull serves is the one the result stored).
describe("a device killed while a rename is sent", () => {
  it.each([2, 3, 4, 5, 99])("before write %i shows the rename after a restart offline, and takes a later one without a conflict", async (killBeforeWrite) => {
    const seed = engineOver();
    await seed.load();
    const collection = seed.createCollection(`Rename ${killBeforeWrite}`);
    const request = seed.createRequest(collection.id, { name: "Before" });
    await seed.flush();
    seed.dispose();
    await withDevice(async (dbFile, localDbKey) => {
      const killed = await runDevice(deviceConfig(dbFile, localDbKey, { scenario: "rename", killBeforeWrite, xId: request.id }));
      expect(killed).toBe(killBeforeWrite !== 99);
      let shown: string | undefined;
      const after = await restart(dbFile, localDbKey, (engine) => {
        shown = nameOf(engine.get(request.id));
        engine.rename(request.id, "Renamed after the restart");
        return true;
      });
      expect({ shown, conflicts: after.conflicts.length, refusals: after.refusals.length, left: after.left, status: after.status }).toEqual({
        shown: "Renamed before the crash",
        conflicts: 0,
        refusals: 0,
        left: [],
        status: "idle",
      });
      expect(nameOf((await onServer()).get(request.id))).toBe("Renamed after the restart");
    });
  });
});

// Writes of a purge: the first rename's batch stored and marked, the second batch stored, merged with
// the other item's edit (rewritten in place), [the first batch sent and met by a conflict], the
// purged copy written in place of the second batch, the sent batch removed, the results stored, the
// pull's items stored.
describe("a device killed during a purge", () => {
  it.each([5, 6, 7, 8, 99])("before write %i still delivers the other item's edit", async (killBeforeWrite) => {
    const seed = engineOver();
    await seed.load();
    const collection = seed.createCollection(`Purge ${killBeforeWrite}`);
    const x = seed.createRequest(collection.id, { name: "X" });
    const y = seed.createRequest(collection.id, { name: "Y" });
    await seed.flush();
    seed.dispose();
    await withDevice(async (dbFile, localDbKey) => {
      const killed = await runDevice(deviceConfig(dbFile, localDbKey, { scenario: "purge", killBeforeWrite, xId: x.id, yId: y.id }));
      expect(killed).toBe(killBeforeWrite !== 99);
      const after = await restart(dbFile, localDbKey, () => true);
      expect({ left: after.left, refusals: after.refusals.length }).toEqual({ left: [], refusals: 0 });
      const server = await onServer();
      // The other device's rename stands until the user chooses; the other item's edit arrived.
      expect([nameOf(server.get(x.id)), nameOf(server.get(y.id))]).toEqual(["Theirs", "Y renamed"]);
    });
  });
});

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, index) => from + index);
const conflictNames = (events: readonly ConflictEvent[]) => events.map((event) => nameOf(event.local));

// A conflict purges the conflicting item from two batches waiting behind the sent one; the second
// holds a newer rename of another item than the first. Killed before each write of the edits, the
// send, the purge and what settles the sent batch, the device must come back with its edits in
// their order: the newer rename wins and is never offered as a conflict. Later writes are those of
// the following sends, as above.
describe("a device killed while a conflict purges several batches", () => {
  it.each([...range(1, 10), 99])("before write %i keeps the order of the edits", async (killBeforeWrite) => {
    const seed = engineOver();
    await seed.load();
    const collection = seed.createCollection(`Bulk purge ${killBeforeWrite}`);
    const x = seed.createRequest(collection.id, { name: "X" });
    const y = seed.createRequest(collection.id, { name: "Y" });
    await seed.flush();
    seed.dispose();
    await withDevice(async (dbFile, localDbKey) => {
      const config = deviceConfig(dbFile, localDbKey, { scenario: "bulk purge", killBeforeWrite, collectionId: collection.id, xId: x.id, yId: y.id });
      expect(await runDevice(config)).toBe(killBeforeWrite !== 99);
      const after = await restart(dbFile, localDbKey, () => true);
      const server = await onServer();
      const bulk = server.children(collection.id).filter((item) => nameOf(item)?.startsWith("Bulk "));
      expect({
        left: after.left,
        refusals: after.refusals.length,
        // Only the other device's rename of X may meet this device's own.
        conflicts: conflictNames(after.conflicts.filter((event) => event.id !== x.id)),
        x: nameOf(server.get(x.id)),
        // The whole of one commit or none of it.
        bulk: bulk.length === 0 ? "none" : bulk.length === 100 ? "all" : bulk.length,
      }).toEqual({ left: [], refusals: 0, conflicts: [], x: "Theirs", bulk: expect.stringMatching(/^(none|all)$/) });
      // Y ends as the newest of its renames that reached the disk: the edits, then the merge of the last.
      const yName = nameOf(server.get(y.id));
      expect(bulk.length === 0 ? ["Y"] : ["Y older", "Y newest"]).toContain(yName);
      if (killBeforeWrite > 4) expect(yName).toBe("Y newest");
    });
  });
});

// An offline device makes a request and renames it twice, each rename merged into the one batch
// waiting, the last one stored marked as attempted by the send that fails. Killed before each write,
// it must send the latest stored name once, with no conflict.
describe("a device killed while it merges an edit into the waiting batch", () => {
  it.each([1, 2, 3, 99])("before write %i sends one request with the newest name it stored", async (killBeforeWrite) => {
    const seed = engineOver();
    await seed.load();
    const collection = seed.createCollection(`Merge ${killBeforeWrite}`);
    await seed.flush();
    seed.dispose();
    await withDevice(async (dbFile, localDbKey) => {
      const killed = await runDevice(deviceConfig(dbFile, localDbKey, { scenario: "merge", killBeforeWrite, collectionId: collection.id }));
      expect(killed).toBe(killBeforeWrite !== 99);
      const after = await restart(dbFile, localDbKey, () => true);
      expect({ left: after.left, refusals: after.refusals.length, conflicts: conflictNames(after.conflicts) }).toEqual({ left: [], refusals: 0, conflicts: [] });
      const server = await onServer();
      const names = server.children(collection.id).map(nameOf);
      expect(names).toEqual([[], ["Made offline"], ["Renamed offline"], ["Renamed offline twice"]][Math.min(killBeforeWrite, 4) - 1]);
    });
  });
});

// Offline, the device renames a request below a folder and then deletes the folder, each in a batch
// of its own (the rename's stored marked by the send that fails); back online, both are sent. Writes
// from the network's return (the third on): the rename's batch marked, [sent], its state recorded as
// this device's own (4), its results stored, the batch removed, the pull stored, the delete's batch
// rewritten with its raised position and marked in one write, [sent], the record again when it
// changed, the results stored, the batch removed, the pull stored. Killed before each, the user's own
// rename below never makes their delete a conflict, and another device's rename below always does:
// it is never deleted unseen. With that rename the delete goes with its position as it was, is
// refused, and takes two writes fewer.
describe("a device killed between its own edit below a folder and the folder's delete", () => {
  it.each([
    ...[...range(3, 14), 99].map((killBeforeWrite) => ({ killBeforeWrite, other: false })),
    ...[...range(3, 13), 99].map((killBeforeWrite) => ({ killBeforeWrite, other: true })),
  ])("before write $killBeforeWrite, another device's rename below: $other", async ({ killBeforeWrite, other }) => {
    const seed = engineOver();
    await seed.load();
    const collection = seed.createCollection(`Delete below ${killBeforeWrite} ${other}`);
    const folder = seed.createFolder(collection.id, "Orders")!;
    const mine = seed.createRequest(folder.id, { name: "Mine" });
    const theirs = seed.createRequest(folder.id, { name: "Theirs before" });
    await seed.flush();
    seed.dispose();
    await withDevice(async (dbFile, localDbKey) => {
      const config = deviceConfig(dbFile, localDbKey, {
        scenario: "delete below",
        killBeforeWrite,
        xId: mine.id,
        yId: folder.id,
        theirId: other ? theirs.id : "",
      });
      expect(await runDevice(config)).toBe(killBeforeWrite !== 99);
      const after = await restart(dbFile, localDbKey, () => true);
      const server = await onServer();
      expect({ left: after.left, refusals: after.refusals.length }).toEqual({ left: [], refusals: 0 });
      if (other) {
        // The refusal may have come before the kill; from then on the folder is back with their rename.
        expect(after.conflicts.map((event) => event.id)).toEqual(after.conflicts.length === 0 ? [] : [folder.id]);
        expect([server.get(folder.id)?.id, nameOf(server.get(theirs.id)), nameOf(server.get(mine.id))]).toEqual([folder.id, "Theirs", "Mine offline"]);
      } else {
        expect(after.conflicts).toEqual([]);
        for (const id of [folder.id, mine.id, theirs.id]) expect(server.get(id), id).toBeUndefined();
        expect(server.get(collection.id)?.id).toBe(collection.id);
      }
    });
  });
});
