// The bytes one rename writes to the device's SQLite file (its item, the outbox, the accepted and own
// item states), in a workspace whose device has seen and deleted many items, beside the same rename
// where it has seen none: the floor. Everything is written the way the application writes it, into
// a file with the host's schema.
import { cryptoLib } from "../../shared/src/index.ts";
import { MapKeyRing } from "../../shared/src/crypto/testing/map-key-ring.ts";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { createRowCipher } from "../../web/src/platform/row-cipher.ts";
import { createSqliteLocalStore } from "../../web/src/platform/sqlite-local-store.ts";
import { storedLedger } from "../../web/src/sync/envelope-ledger.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { ScriptedItemsApi } from "../../web/src/sync/testing/scripted-items-api.ts";
import { SqliteFileDatabase } from "../../web/src/test/sqlite-file-database.ts";
import { bytesWritten, printAgainstFloor } from "./bytes-per-edit.mts";

// Building the history takes the engine minutes beyond these; SIZES=... asks for others.
const SIZES = (process.env.SIZES ?? "2000,20000").split(",").map(Number);
const CHUNK = 500;

await readyCrypto();
const userId = "0190aaaa-0000-7000-8000-000000000001";
const newKey = () => cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();

/** One rename of a live request after the device created and deleted `gone` requests beside it. */
async function renameAfter(gone: number, run: number): Promise<number> {
  const workspaceId = `0190bbbb-0000-7000-8000-${(gone * 10 + run).toString(16).padStart(12, "0")}`;
  const db = new SqliteFileDatabase();
  try {
    const store = createSqliteLocalStore({ db, cipher: createRowCipher(newKey()), userId });
    const envelopes = storedLedger(store.acceptedStates, workspaceId);
    const engine = new WorkspaceSyncEngine({
      workspaceId, userId, api: new ScriptedItemsApi(workspaceId), persistence: store.persistence, envelopes,
      keyRing: new MapKeyRing().set(workspaceId, 1, newKey()),
    });
    await engine.load();
    const collection = engine.createCollection("Kept");
    const live = engine.createRequest(collection.id, { name: "Live" });
    await engine.flush();
    for (let first = 0; first < gone; first += CHUNK) {
      const made: string[] = [];
      engine.editTogether(() => {
        for (let n = first; n < Math.min(gone, first + CHUNK); n++) made.push(engine.createRequest(collection.id, { name: `Gone ${n}` }).id);
      });
      await engine.flush();
      engine.editTogether(() => made.forEach((id) => engine.remove(id)));
      await engine.flush();
    }
    await engine.settled();
    return await bytesWritten(db, async () => {
      engine.rename(live.id, `Renamed ${run}`);
      await engine.flush();
      await engine.settled();
    });
  } finally {
    db.close();
  }
}

await printAgainstFloor("edit bytes benchmark", SIZES, renameAfter, (gone) => `one rename beside ${gone.toLocaleString("en")} deleted items`);
