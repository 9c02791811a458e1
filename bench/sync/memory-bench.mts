// The memory the page holds for each item of a workspace after its first pull (the engine's items,
// the states the server confirmed and the snapshot the interface reads), at 10,000 and 50,000 items,
// beside the floor of a bare array of the same payloads parsed from their JSON text. Measured after
// collection (run with --expose-gc), as what stays, not what passes through on the way.
import { MapKeyRing } from "../../shared/src/crypto/testing/map-key-ring.ts";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { createRowCipher } from "../../web/src/platform/row-cipher.ts";
import { createSqliteLocalStore } from "../../web/src/platform/sqlite-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { SqliteFileDatabase } from "../../web/src/test/sqlite-file-database.ts";
import { againstTarget } from "../target.mts";
import { id, newKey, pagedServer, sealedWorkspace, userId } from "./sealed-workspace.mts";

const SIZES = [10_000, 50_000];
/** Bytes per item held after the first pull before this benchmark's mends: 2,307 at 10,000 and 2,216 at 50,000. */
const TODAY_BYTES_PER_ITEM = 2_300;
const TARGET_BYTES_PER_ITEM = TODAY_BYTES_PER_ITEM / 2;

if (!globalThis.gc) throw new Error("run with node --expose-gc");
const collect = globalThis.gc;
await readyCrypto();

/** Heap and off-heap bytes in use once everything unreachable is collected. */
function heldBytes(): number {
  collect();
  collect();
  const { heapUsed, external } = process.memoryUsage();
  return heapUsed + external;
}

/** Bytes per item held once the engine has pulled `size` items, and those of their bare payloads. */
async function measure(size: number): Promise<{ perItem: number; floorPerItem: number }> {
  const workspaceId = id(size, 7);
  const keyRing = new MapKeyRing().set(workspaceId, 1, newKey());
  const api = pagedServer(sealedWorkspace(workspaceId, keyRing, size));
  const db = new SqliteFileDatabase();
  try {
    const store = createSqliteLocalStore({ db, cipher: createRowCipher(newKey()), userId });
    const before = heldBytes();
    const engine = new WorkspaceSyncEngine({ workspaceId, userId, api, keyRing, persistence: store.persistence });
    await engine.load();
    await engine.settled();
    const snapshot = engine.getSnapshot();
    // The page's database lives in the host; this one's record of its statements is the test's own.
    db.statements.length = 0;
    const perItem = (heldBytes() - before) / size;
    const payloadTexts = [...snapshot.items.values()].map((item) => JSON.stringify(item.payload));
    const beforeFloor = heldBytes();
    const bare = payloadTexts.map((text) => JSON.parse(text) as unknown);
    const floorPerItem = (heldBytes() - beforeFloor) / size;
    if (bare.length !== size || snapshot.items.size !== size) throw new Error(`pulled ${snapshot.items.size} of ${size} items`);
    engine.dispose();
    return { perItem, floorPerItem };
  } finally {
    db.close();
  }
}

// A first run grows what stays whatever the size (compiled code, the crypto library's memory), so
// that the figures measure the items alone.
await measure(SIZES[0]!);
let met = true;
for (const size of SIZES) {
  const { perItem, floorPerItem } = await measure(size);
  met &&= perItem <= TARGET_BYTES_PER_ITEM;
  console.log(
    `held after the first pull of ${size} items: ${perItem.toFixed(0)} B per item ${againstTarget(perItem, TARGET_BYTES_PER_ITEM, "B")} ` +
      `(before: ${TODAY_BYTES_PER_ITEM.toLocaleString("en")} B), bare parsed payloads ${floorPerItem.toFixed(0)} B per item (floor)`,
  );
}
if (!met) {
  console.error("memory benchmark: over target");
  process.exit(1);
}
