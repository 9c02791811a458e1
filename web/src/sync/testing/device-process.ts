// One device of the end-to-end sync test, run as its own process so that the test can kill it
// outright: it signs in, loads the workspace into an engine over a SQLite file, loses the server,
// edits, and reports once the edits are in the stored outbox. It then waits to be killed.
import { base64Codec } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { createRowCipher } from "../../platform/row-cipher";
import { createSqliteLocalStore } from "../../platform/sqlite-local-store";
import { serverHook, type RunningServer } from "../../test/dev-server";
import { SqliteFileDatabase } from "../../test/sqlite-file-database";
import { WorkspaceSyncEngine } from "../sync-engine";
import { signInDevice, type DeviceSignIn } from "./device-config";

export interface DeviceConfig extends DeviceSignIn {
  localDbKey: string;
  dbFile: string;
  renameId: string;
}

const config = JSON.parse(process.env.VELORN_DEVICE_CONFIG ?? "{}") as DeviceConfig;
await readyCrypto();
const server = { origin: config.origin } as RunningServer;
const app = await signInDevice(config);

const db = new SqliteFileDatabase(config.dbFile);
const store = createSqliteLocalStore({ db, cipher: createRowCipher(base64Codec.decode(config.localDbKey)), userId: config.userId });
const engine = new WorkspaceSyncEngine({
  workspaceId: config.workspaceId,
  userId: config.userId,
  api: app.api,
  keyRing: new MapKeyRing().set(config.workspaceId, 1, base64Codec.decode(config.workspaceKey)),
  persistence: store.persistence,
});
await engine.load();

// The server's connections now drop, as a lost network would.
await serverHook(server, "POST", "/__test/faults", { drop: { count: 10_000, pathPrefix: `/v1/workspaces/${config.workspaceId}/items` } });
engine.rename(config.renameId, "Renamed before the crash");
const created = engine.createRequest(engine.get(config.renameId)!.collectionId!, { name: "Made before the crash", url: "https://shop.test/crash" });
while (engine.getSnapshot().status !== "offline") await new Promise((resolve) => setTimeout(resolve, 10));
await engine.settled();
const stored = await store.persistence.outbox.peek(config.workspaceId);
process.stdout.write(`${JSON.stringify({ createdId: created.id, storedOps: stored.flatMap((record) => record.ops).length })}\n`);
setInterval(() => undefined, 60_000);
