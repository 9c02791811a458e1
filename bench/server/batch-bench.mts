// The local server's batch route as a workspace grows: one batch of 100 new requests, as an import
// sends them, into a tree of 12,500, 25,000 and 50,000 items. A batch linear in the batch and the
// tree takes at most about twice as long for twice the tree; the floor is the same batch into a new
// workspace. The trees are written straight into the server's database, as the route would leave them.
import { newEntityId } from "../../shared/src/index.ts";
import { startServer } from "../../devserver/src/app.ts";
import { defaultSettings } from "../../devserver/src/settings.ts";
import { fakeEnvelope, signUp } from "../../devserver/test/support/accounts.ts";
import { createWorkspace, sendBatch, upsert } from "../../devserver/test/support/workspaces.ts";
import { againstTarget } from "../target.mts";

const SIZES = [12_500, 25_000, 50_000];
const BATCH = 100;
const RUNS = 5;
const GROWTH_TARGET = 2.2;

const server = await startServer(defaultSettings({ port: 0, testMode: true, databasePath: ":memory:" }));
try {
  const owner = await signUp(server.origin, "bench");
  const { db } = server.ctx;

  /** A workspace of one collection, 50 folders and requests up to `size` items; answers its id and the folders. */
  const workspaceOf = async (size: number) => {
    const workspaceId = await createWorkspace(server.origin, owner);
    const collection = newEntityId();
    const folders = Array.from({ length: 50 }, () => newEntityId());
    const insert = db.prepare(
      `INSERT INTO items (id, workspace_id, type, parent_id, collection_id, sort_key, payload_json, version, seq, deleted, updated_at, updated_by)
       VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, 0, '2026-03-01T10:00:00.000Z', ?)`,
    );
    db.transaction(() => {
      let seq = 0;
      const add = (id: string, type: string, parentId: string | null) =>
        insert.run(id, workspaceId, type, parentId, collection, `a${seq.toString(36)}`, JSON.stringify(fakeEnvelope()), ++seq, owner.userId);
      add(collection, "collection", null);
      for (const folder of folders) add(folder, "folder", collection);
      while (seq < size) add(newEntityId(), "request", folders[seq % 50]!);
      db.prepare("UPDATE workspaces SET item_seq = ? WHERE id = ?").run(seq, workspaceId);
    })();
    return { workspaceId, folders };
  };

  /** The best of RUNS batches of 100 new requests into a workspace of `size` items. */
  const batchMs = async (size: number) => {
    const { workspaceId, folders } = await workspaceOf(size);
    let best = Infinity;
    for (let run = 0; run < RUNS; run++) {
      const ops = Array.from({ length: BATCH }, (_, n) => ({ ...upsert("request", folders[n % 50]!), sortKey: `z${run}${n}` }));
      const start = performance.now();
      const reply = await sendBatch(server.origin, owner, workspaceId, ops);
      best = Math.min(best, performance.now() - start);
      if (reply.status !== 200) throw new Error(`batch refused: ${JSON.stringify(reply.body).slice(0, 200)}`);
    }
    return best;
  };

  const floor = await batchMs(51);
  let previous: number | null = null;
  let met = true;
  for (const size of SIZES) {
    const ms = await batchMs(size);
    const growth = previous === null ? null : ms / previous;
    if (growth !== null) met &&= growth <= GROWTH_TARGET;
    console.log(
      `a batch of ${BATCH} new requests into ${size.toLocaleString("en")} items: ${ms.toFixed(0)} ms (floor, into a new workspace: ${floor.toFixed(0)} ms)` +
        (growth === null ? "" : `; ${growth.toFixed(2)}x the size before ${againstTarget(growth, GROWTH_TARGET)}`),
    );
    previous = ms;
  }
  if (!met) process.exitCode = 1;
} finally {
  await server.close();
}
