import type { WorkspaceItemDto } from "@velorn/shared";
import { beforeAll, describe, expect, it } from "vitest";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { createMemoryPersistence } from "../platform/memory-local-store";
import type { SyncPersistence } from "../platform/local-store";
import { engineFixture, settle } from "./testing/engine-fixture";

beforeAll(readyCrypto);

/** The persistence with every item state it is asked to store noted, and its first `failing` item writes refused. */
function notingItemWrites(failing = 0) {
  const stored = createMemoryPersistence();
  const written: WorkspaceItemDto[] = [];
  let refused = 0;
  const persistence: SyncPersistence = {
    ...stored,
    async saveItems(workspaceId, items) {
      if (refused < failing) {
        refused += 1;
        throw new Error("disk full");
      }
      written.push(...items);
      await stored.saveItems(workspaceId, items);
    },
  };
  return { persistence, written, stored };
}

const writesOf = (written: readonly WorkspaceItemDto[], id: string) => written.filter((state) => state.id === id).map((state) => state.version);

describe("the states a send's answer carried", () => {
  it("are stored once: the pull after the send serves them again and is not written over them", async () => {
    const { persistence, written, stored } = notingItemWrites();
    const { engine, workspaceId } = engineFixture({ persistence });
    await engine.load();
    const made = engine.editTogether(() => {
      const collection = engine.createCollection("Shop");
      return [collection, ...Array.from({ length: 150 }, (_, index) => engine.createRequest(collection.id, { name: `Request ${index}` }))];
    });
    await settle(engine);
    expect(made.map((item) => writesOf(written, item.id))).toEqual(made.map(() => [1]));
    // What the disk holds is what the server holds, read back as a restart would.
    const onDisk = await stored.loadItems(workspaceId);
    expect(onDisk.map((state) => [state.id, state.version]).sort()).toEqual(made.map((item) => [item.id, 1]).sort());
  });

  it("are written over by a pulled state that differs: another device changed the item between the answer and the pull", async () => {
    const { persistence, written, stored } = notingItemWrites();
    const { engine, api, workspaceId } = engineFixture({ persistence });
    await engine.load();
    const collection = engine.createCollection("Shop");
    await settle(engine);
    api.answerBatches((ops) => {
      const results = api.apply(ops);
      api.apply([{ op: "delete", id: collection.id, baseVersion: 2, seenSeq: api.seq }]);
      return results;
    });
    engine.rename(collection.id, "Shop again");
    await settle(engine);
    expect(writesOf(written, collection.id)).toEqual([1, 2, 3]);
    expect((await stored.loadItems(workspaceId)).find((state) => state.id === collection.id)).toMatchObject({ version: 3, deleted: true });
  });

  it("are stored by the pull when their own write failed", async () => {
    const { persistence, written, stored } = notingItemWrites(1);
    const { engine, workspaceId } = engineFixture({ persistence });
    await engine.load();
    const collection = engine.createCollection("Shop");
    await settle(engine);
    expect(writesOf(written, collection.id)).toEqual([1]);
    expect((await stored.loadItems(workspaceId)).map((state) => state.id)).toEqual([collection.id]);
  });
});
