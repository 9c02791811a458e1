import type { WorkspaceItem } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import type { WorkspaceSyncEngine } from "./sync-engine";
import { engineFixture, settle } from "./testing/engine-fixture";
import type { SyncSnapshot } from "./sync-types";

beforeAll(readyCrypto);

const sameEntries = (a: ReadonlyMap<string, WorkspaceItem>, b: ReadonlyMap<string, WorkspaceItem>) =>
  a.size === b.size && [...a].every(([id, item]) => b.get(id) === item);

/** Every snapshot the listeners are told of while `work` runs, in order. */
async function snapshotsDuring(engine: WorkspaceSyncEngine, work: () => Promise<void>): Promise<SyncSnapshot[]> {
  const seen = [engine.getSnapshot()];
  const stop = engine.subscribe(() => seen.push(engine.getSnapshot()));
  await work();
  stop();
  return seen;
}

describe("the items of the snapshots", () => {
  it("are a new map exactly when an item changed, and the same map through changes of the sync state alone", async () => {
    const { engine, api } = engineFixture();
    await engine.load();
    const release = api.holdNextBatch();
    const seen = await snapshotsDuring(engine, async () => {
      const collection = engine.createCollection("Shop");
      engine.createRequest(collection.id, { name: "Orders" });
      // The send waits: the state says "saving" while the items stay as they were.
      await Promise.resolve();
      release();
      await settle(engine);
      engine.rename(collection.id, "Store");
      await settle(engine);
    });

    const statuses = seen.map((each) => each.status);
    expect(statuses).toContain("saving");
    let statusOnly = 0;
    for (let index = 1; index < seen.length; index++) {
      const [before, after] = [seen[index - 1]!.items, seen[index]!.items];
      if (sameEntries(before, after)) {
        statusOnly += 1;
        expect(after, `snapshot ${index} (${statuses[index]}) changed no item`).toBe(before);
      } else {
        expect(after).not.toBe(before);
      }
    }
    expect(statusOnly).toBeGreaterThan(0);
    expect([...engine.getSnapshot().items.values()].map((item) => item.payload?.name).sort()).toEqual(["Orders", "Store"]);
  });
});
