// One device of the crash-point test, run as its own process: it signs in, loads the workspace into
// an engine over a SQLite file, then plays one scenario of edits and kills itself outright just
// before the chosen write to that file (counted from the first edit). Played to the end unkilled,
// it prints "done".
import { base64Codec, type ItemPayload } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { networkError } from "../../api/api-error";
import { createMemoryPersistence } from "../../platform/memory-local-store";
import type { SyncPersistence } from "../../platform/local-store";
import { createRowCipher } from "../../platform/row-cipher";
import { createSqliteLocalStore } from "../../platform/sqlite-local-store";
import { SqliteFileDatabase } from "../../test/sqlite-file-database";
import { WorkspaceSyncEngine } from "../sync-engine";
import { beforeWrites } from "./before-writes";
import { signInDevice, type DeviceSignIn } from "./device-config";

export interface CrashDeviceConfig extends DeviceSignIn {
  localDbKey: string;
  dbFile: string;
  /** 1 for the first write after the edits begin. */
  killBeforeWrite: number;
  /**
   * "send": a new request under `collectionId`, sent. "rename": `xId` renamed, sent. "purge": `xId` renamed while another device
   * renamed it too, then renamed again with `yId` while the first rename is on its way, so that the
   * conflict purges `xId` from the batch that also holds `yId`. "bulk purge": the same, with 100 new
   * requests under `collectionId` made together with the second renames, so that the conflict purges
   * two batches waiting behind it, and `yId` renamed once more into the second of them. "merge": the
   * network lost, a new request under `collectionId` made and renamed twice, each rename merged into
   * the one batch waiting. "delete below": the network lost, `xId` renamed and the folder `yId` above
   * it deleted, each in a batch of its own, and, when `theirId` is set, that item below the folder
   * renamed by another device meanwhile; then the network comes back and everything is sent.
   */
  scenario: "send" | "rename" | "purge" | "bulk purge" | "merge" | "delete below";
  collectionId: string;
  xId: string;
  yId: string;
  /** "" for none. */
  theirId: string;
}

const config = JSON.parse(process.env.VELORN_CRASH_DEVICE_CONFIG ?? "{}") as CrashDeviceConfig;
await readyCrypto();
const app = await signInDevice(config);

let armed = false;
let writes = 0;
const db = new SqliteFileDatabase(config.dbFile);
const stored = createSqliteLocalStore({ db, cipher: createRowCipher(base64Codec.decode(config.localDbKey)), userId: config.userId }).persistence;
const persistence = beforeWrites(stored, () => {
  if (armed && ++writes === config.killBeforeWrite) process.kill(process.pid, "SIGKILL");
});
let offline = false;
const api: typeof app.api = {
  ...app.api,
  items: {
    ...app.api.items,
    changes: (...args) => (offline ? Promise.reject(networkError(new TypeError("fetch failed"))) : app.api.items.changes(...args)),
    batch: (...args) => (offline ? Promise.reject(networkError(new TypeError("fetch failed"))) : app.api.items.batch(...args)),
  },
};
const engineOver = (over: SyncPersistence, through = api) =>
  new WorkspaceSyncEngine({
    workspaceId: config.workspaceId,
    userId: config.userId,
    api: through,
    keyRing: new MapKeyRing().set(config.workspaceId, 1, base64Codec.decode(config.workspaceKey)),
    persistence: over,
  });
const engine = engineOver(persistence);
await engine.load();
await engine.settled();

const rename = (on: WorkspaceSyncEngine, id: string, name: string) =>
  on.updatePayload(id, { ...(on.get(id)!.payload as ItemPayload & { name: string }), name });

if (config.scenario === "send") {
  armed = true;
  engine.createRequest(config.collectionId, { name: "Made before the crash", url: "https://shop.test/crash" });
} else if (config.scenario === "rename") {
  armed = true;
  rename(engine, config.xId, "Renamed before the crash");
} else if (config.scenario === "merge") {
  offline = true;
  await engine.pull();
  armed = true;
  const request = engine.createRequest(config.collectionId, { name: "Made offline" });
  rename(engine, request.id, "Renamed offline");
  rename(engine, request.id, "Renamed offline twice");
} else if (config.scenario === "delete below") {
  offline = true;
  await engine.pull();
  armed = true;
  rename(engine, config.xId, "Mine offline");
  await engine.flush().catch(() => undefined);
  engine.remove(config.yId);
  if (config.theirId !== "") {
    const other = engineOver(createMemoryPersistence(), app.api);
    await other.load();
    rename(other, config.theirId, "Theirs");
    await other.flush();
  }
  offline = false;
  await engine.retryNow();
} else {
  const other = engineOver(createMemoryPersistence());
  await other.load();
  rename(other, config.xId, "Theirs");
  await other.flush();
  armed = true;
  rename(engine, config.xId, "Mine");
  if (config.scenario === "purge") {
    rename(engine, config.xId, "Mine again");
    rename(engine, config.yId, "Y renamed");
  } else {
    engine.editTogether(() => {
      rename(engine, config.xId, "Mine again");
      rename(engine, config.yId, "Y older");
      for (let n = 0; n < 100; n++) engine.createRequest(config.collectionId, { name: `Bulk ${n}` });
    });
    rename(engine, config.yId, "Y newest");
  }
}
await engine.flush().catch(() => undefined);
await engine.settled();
process.stdout.write("done\n");
setInterval(() => undefined, 60_000);
