// The bytes one rename writes to the device's record of accepted item states, in a workspace whose
// device has seen and deleted many items, beside the same rename where it has seen none: the floor.
// The record is written the way the application writes it, into a SQLite file with the host's schema.
import { cryptoLib } from "../../shared/src/index.ts";
import { MapKeyRing } from "../../shared/src/crypto/testing/map-key-ring.ts";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { acceptedEnvelopesKey } from "../../web/src/platform/local-store-limits.ts";
import { createRowCipher } from "../../web/src/platform/row-cipher.ts";
import { createSqliteLocalStore } from "../../web/src/platform/sqlite-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { ScriptedItemsApi } from "../../web/src/sync/testing/scripted-items-api.ts";
import { SqliteFileDatabase } from "../../web/src/test/sqlite-file-database.ts";
import { againstTarget } from "../target.mts";

// Building the history takes the engine minutes beyond these; SIZES=... asks for others.
const SIZES = (process.env.SIZES ?? "2000,20000").split(",").map(Number);
/** A rename in a large workspace may write this much more to the record than the floor's rename. */
const GROWTH_TARGET = 1.1;
const CHUNK = 500;

await readyCrypto();
const userId = "0190aaaa-0000-7000-8000-000000000001";
const newKey = () => cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();

/** Bytes of the statements that wrote the record while `act` ran. */
async function recordBytes(db: SqliteFileDatabase, workspaceId: string, act: () => Promise<void>): Promise<number> {
  const from = db.statements.length;
  await act();
  const key = acceptedEnvelopesKey(workspaceId);
  return db.statements
    .slice(from)
    .filter(({ query, values }) => query.includes("accepted_states") || values.some((value) => String(value).includes(key)))
    .reduce((sum, { values }) => sum + JSON.stringify(values).length, 0);
}

/** One rename of a live request after the device created and deleted `gone` requests beside it. */
async function renameAfter(gone: number, run: number): Promise<number> {
  const workspaceId = `0190bbbb-0000-7000-8000-${(gone * 10 + run).toString(16).padStart(12, "0")}`;
  const db = new SqliteFileDatabase();
  try {
    const store = createSqliteLocalStore({ db, cipher: createRowCipher(newKey()), userId });
    const envelopes = { load: () => store.acceptedStates.load(workspaceId), save: (states: Parameters<typeof store.acceptedStates.save>[1]) => store.acceptedStates.save(workspaceId, states) };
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
    return await recordBytes(db, workspaceId, async () => {
      engine.rename(live.id, `Renamed ${run}`);
      await engine.flush();
      await engine.settled();
    });
  } finally {
    db.close();
  }
}

const RUNS = 2;
const best = async (gone: number) => Math.min(...(await Promise.all(Array.from({ length: RUNS }, (_, run) => renameAfter(gone, run)))));
const floor = await best(0);
let met = true;
for (const gone of SIZES) {
  const bytes = await best(gone);
  const growth = bytes / floor;
  met &&= growth <= GROWTH_TARGET;
  console.log(
    `one rename beside ${gone.toLocaleString("en")} deleted items: ${bytes.toLocaleString("en")} bytes to the record of accepted states ` +
      `(floor, beside none: ${floor.toLocaleString("en")} bytes; ${growth.toFixed(2)}x) ${againstTarget(growth, GROWTH_TARGET)}`,
  );
}
if (!met) {
  console.error("edit bytes benchmark: over target");
  process.exit(1);
}
