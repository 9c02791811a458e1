// Opening a large workspace from the SQLite file after a restart: the time until the engine has
// loaded every stored item (and asked the server what changed since), beside the floor, the local
// store's own read of the same rows; and the longest the thread is held meanwhile, which is how long
// a key typed during the opening waits. Paired rounds, floor first, so the machine's load cancels out.
import { MapKeyRing } from "../../shared/src/crypto/testing/map-key-ring.ts";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { createRowCipher } from "../../web/src/platform/row-cipher.ts";
import { createSqliteLocalStore } from "../../web/src/platform/sqlite-local-store.ts";
import { storedLedger } from "../../web/src/sync/envelope-ledger.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { SqliteFileDatabase } from "../../web/src/test/sqlite-file-database.ts";
import { timedTurns } from "../../e2e/harness/thread-turns.ts";
import { againstTarget } from "../target.mts";
import { id, newKey, pagedServer, sealedWorkspace, userId } from "./sealed-workspace.mts";

const SIZES = process.argv.includes("--large") ? [10_000, 50_000, 100_000] : [10_000, 50_000];
const ROUNDS = 3;
const TARGET_RATIO = 2;
/** A key typed while the workspace opens is answered within a few frames. */
const HOLD_TARGET_MS = 50;

await readyCrypto();

let met = true;
for (const size of SIZES) {
  const workspaceId = id(size, 9);
  const keyRing = new MapKeyRing().set(workspaceId, 1, newKey());
  const sealed = sealedWorkspace(workspaceId, keyRing, size);
  const api = pagedServer([]);
  const db = new SqliteFileDatabase();
  try {
    const store = createSqliteLocalStore({ db, cipher: createRowCipher(newKey()), userId });
    // What a first pull leaves on the device: the items, and the state of each it accepted.
    await store.persistence.saveItems(workspaceId, sealed);
    await store.persistence.setLastSeq(workspaceId, size);
    await store.acceptedStates.save(workspaceId, Object.fromEntries(sealed.map((dto) => [dto.id, [dto.version, true]])));
    const envelopes = storedLedger(store.acceptedStates, workspaceId);
    sealed.length = 0;
    const floors: number[] = [];
    const opens: number[] = [];
    const holds: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      globalThis.gc?.();
      let read = 0;
      const reading = await timedTurns(async () => (read = (await store.persistence.loadItems(workspaceId)).length));
      if (read !== size) throw new Error(`read ${read} of ${size} stored items`);
      floors.push(reading.ms);
      globalThis.gc?.();
      const engine = new WorkspaceSyncEngine({ workspaceId, userId, api, keyRing, persistence: store.persistence, envelopes });
      const open = await timedTurns(() => engine.load());
      const readable = [...engine.getSnapshot().items.values()].filter((item) => item.payload !== null).length;
      if (readable !== size || !engine.getSnapshot().loaded) throw new Error(`opened ${readable} readable of ${size} stored items`);
      engine.tree();
      engine.dispose();
      opens.push(open.ms);
      holds.push(open.holdMs);
      db.statements.length = 0;
    }
    const floor = Math.min(...floors);
    const opened = Math.min(...opens);
    const ratio = opened / floor;
    const hold = Math.min(...holds);
    met &&= ratio <= TARGET_RATIO && hold <= HOLD_TARGET_MS;
    console.log(
      `open ${size} stored items: ${opened.toFixed(0)} ms beside the store's read of them ${floor.toFixed(0)} ms (floor): ` +
        `${ratio.toFixed(2)}x ${againstTarget(ratio, TARGET_RATIO, "x")}; thread held at most ${hold.toFixed(0)} ms at a stretch ` +
        `${againstTarget(hold, HOLD_TARGET_MS, "ms")}`,
    );
  } finally {
    db.close();
  }
}
if (!met) {
  console.error("open benchmark: over target");
  process.exit(1);
}
