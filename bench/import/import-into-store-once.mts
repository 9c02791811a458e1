// One measured import into a workspace in a fresh process: the collection's items created the way
// the import dialog makes them, in an engine over a SQLite file with the host's schema and a server
// that takes every batch; prints the figures as JSON.
import { cryptoLib, detectImportFormat, runImport } from "../../shared/src/index.ts";
import { MapKeyRing } from "../../shared/src/crypto/testing/map-key-ring.ts";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { importIntoWorkspace } from "../../web/src/import-export/import-into-workspace.ts";
import { createRowCipher } from "../../web/src/platform/row-cipher.ts";
import { createSqliteLocalStore } from "../../web/src/platform/sqlite-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { ScriptedItemsApi } from "../../web/src/sync/testing/scripted-items-api.ts";
import { SqliteFileDatabase } from "../../web/src/test/sqlite-file-database.ts";
import { generateCollection } from "./generate-collection.mts";

const [requests, folders] = process.argv.slice(2).map(Number) as [number, number];
await readyCrypto();
const result = runImport(detectImportFormat(generateCollection(requests, folders)));
const workspaceId = "01900000-0000-7000-8000-000000000009";
const userId = "0190aaaa-0000-7000-8000-000000000001";
const newKey = () => cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
const db = new SqliteFileDatabase();
try {
  const store = createSqliteLocalStore({ db, cipher: createRowCipher(newKey()), userId });
  const api = new ScriptedItemsApi(workspaceId);
  const engine = new WorkspaceSyncEngine({ workspaceId, userId, api, keyRing: new MapKeyRing().set(workspaceId, 1, newKey()), persistence: store.persistence });
  await engine.load();
  await engine.settled();
  const start = performance.now();
  // The test database records every statement; the host's does not, so the record is not kept.
  const outcome = await importIntoWorkspace(engine, result, { userId, workspaceId }, () => (db.statements.length = 0));
  await engine.flush();
  await engine.settled();
  const seconds = (performance.now() - start) / 1000;
  if (api.stored.size !== outcome.created || outcome.created !== result.items.length) {
    throw new Error(`created ${outcome.created} of ${result.items.length}, the server holds ${api.stored.size}`);
  }
  process.stdout.write(JSON.stringify({ requests, items: outcome.created, seconds, peakRssMegabytes: process.resourceUsage().maxRSS / 1024 }));
} finally {
  db.close();
}
