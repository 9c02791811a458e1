// @vitest-environment node
import { sealItemPayload, type ItemPayload, type ItemTreeNode, type WorkspaceItem } from "@velorn/shared";
import { seededRandom } from "@velorn/shared/import/testing/random-tree";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { ApiError, networkError } from "../api/api-error";
import { createMemoryPersistence, type MemoryPersistence } from "../platform/memory-local-store";
import { engineFixture, settle } from "./testing/engine-fixture";
import type { SyncApi } from "./sync-engine";

beforeAll(readyCrypto);

const nameOf = (item: WorkspaceItem | undefined) => (item?.payload as { name?: string } | null | undefined)?.name;
const offline: SyncApi = {
  items: {
    changes: () => Promise.reject(networkError(new TypeError("fetch failed"))),
    batch: () => Promise.reject(networkError(new TypeError("fetch failed"))),
  },
};

/** What this device stored, copied, so that a restart can read it without changing the original. */
async function copyOf(persistence: MemoryPersistence, workspaceId: string): Promise<MemoryPersistence> {
  const copy = createMemoryPersistence();
  await copy.saveItems(workspaceId, await persistence.loadItems(workspaceId));
  await copy.setLastSeq(workspaceId, await persistence.getLastSeq(workspaceId));
  await copy.outbox.write(workspaceId, await persistence.outbox.peek(workspaceId));
  return copy;
}

// A device edits, sends, fails, meets conflicts and half-answered replies in a random order; after
// every step a device started from a copy of what it stored must show exactly what it shows. A
// failing seed prints the steps it took.
describe("a device restarted after any step", () => {
  it.each(Array.from({ length: 24 }, (_, n) => n + 1))("shows what the running device showed (seed %i)", async (seed) => {
    const random = seededRandom(seed);
    const f = engineFixture();
    const { engine, api, keyRing, workspaceId } = f;
    const persistence = f.persistence as MemoryPersistence;
    await engine.load();
    const collection = engine.createCollection("Shop API");
    const requests = Array.from({ length: 4 }, (_, n) => engine.createRequest(collection.id, { name: `R${n}` }));
    await settle(engine);
    const ids = [collection.id, ...requests.map((request) => request.id)];
    const steps: string[] = [];

    const renameElsewhere = (id: string, name: string) => {
      const dto = api.stored.get(id)!;
      const payload = { ...(engine.decodeDto(dto).payload as ItemPayload), name } as ItemPayload;
      const sealed = sealItemPayload({ workspaceId, itemId: id, type: dto.type, keyRing, state: { version: dto.version + 1, parentId: dto.parentId } }, payload);
      api.apply([{ op: "upsert", id, type: dto.type, parentId: dto.parentId, sortKey: dto.sortKey, payload: sealed, baseVersion: dto.version }]);
    };

    for (let step = 0; step < 30; step++) {
      const id = ids[random(ids.length)]!;
      const action = random(8);
      steps.push(`${action}:${ids.indexOf(id)}`);
      switch (action) {
        case 0:
        case 1:
          engine.rename(id, `mine ${step}`);
          break;
        case 2:
          renameElsewhere(id, `theirs ${step}`);
          break;
        case 3:
          api.answerBatches(new ApiError(503, "UNAVAILABLE", "Service unavailable"));
          break;
        case 4:
          // A reply that answers only the first change it was sent.
          api.answerBatches((ops) => api.apply(ops.slice(0, 1)));
          break;
        case 5:
          // More than one batch of edits at once, behind whatever waits.
          engine.editTogether(() => {
            for (let n = 0; n < 60; n++) engine.createRequest(collection.id, { name: `bulk ${step}.${n}` });
            engine.rename(id, `mine ${step} together`);
          });
          break;
        case 6:
          await engine.pull();
          break;
        default:
          await engine.retry().catch(() => undefined);
      }
      await settle(engine);

      const restarted = engineFixture({ api: offline as never, persistence: await copyOf(persistence, workspaceId), keyRing, workspaceId }).engine;
      await restarted.load();
      const shown = (on: typeof engine) => new Map(on.children(collection.id).map((item) => [item.id, nameOf(item)]));
      expect({ steps, shown: shown(restarted) }).toEqual({ steps, shown: shown(engine) });
      restarted.dispose();
    }
  });
});

/** Everything this device stored, own states and what it keeps out of its view too, copied as `copyOf` does. */
async function fullCopyOf(persistence: MemoryPersistence, workspaceId: string): Promise<MemoryPersistence> {
  const copy = await copyOf(persistence, workspaceId);
  await copy.ownStates.keepOnly(workspaceId, (await persistence.ownStates.load(workspaceId)) ?? {});
  await copy.heldBack.save(workspaceId, await persistence.heldBack.load(workspaceId));
  return copy;
}

// The same over a tree of folders, with deletes of folders and moves on either device: what a
// folder's waiting delete takes with it, and gives back, must read back the same after a restart.
describe("a device restarted after any step in a tree of folders", () => {
  it.each(Array.from({ length: Number(process.env.TREE_SEEDS ?? 24) }, (_, n) => n + 1))("shows what the running device showed (seed %i)", async (seed) => {
    const random = seededRandom(seed);
    const f = engineFixture();
    const { engine, api, keyRing, workspaceId } = f;
    const persistence = f.persistence as MemoryPersistence;
    await engine.load();
    const collection = engine.createCollection("Shop API");
    const outer = engine.createFolder(collection.id, "Outer")!;
    const inner = engine.createFolder(outer.id, "Inner")!;
    const aside = engine.createFolder(collection.id, "Aside")!;
    const folders = [outer, inner, aside];
    const requests = [outer, inner, aside, collection].map((parent, n) => engine.createRequest(parent.id, { name: `R${n}` }));
    await settle(engine);
    const ids = [...folders, ...requests].map((item) => item.id);
    const places = [collection.id, ...folders.map((folder) => folder.id)];
    const steps: string[] = [];

    const changeElsewhere = (id: string, change: { name?: string; parentId?: string }) => {
      const dto = api.stored.get(id)!;
      if (dto.deleted) return;
      const parentId = change.parentId ?? dto.parentId;
      // Another device's move never makes a folder its own ancestor.
      for (let above: string | null = parentId; above !== null; above = api.stored.get(above)?.parentId ?? null) if (above === id) return;
      const payload = { ...(engine.decodeDto(dto).payload as ItemPayload), ...(change.name === undefined ? {} : { name: change.name }) } as ItemPayload;
      const sealed = sealItemPayload({ workspaceId, itemId: id, type: dto.type, keyRing, state: { version: dto.version + 1, parentId } }, payload);
      api.apply([{ op: "upsert", id, type: dto.type, parentId, sortKey: dto.sortKey, payload: sealed, baseVersion: dto.version }]);
    };

    for (let step = 0; step < 30; step++) {
      const id = ids[random(ids.length)]!;
      const place = places[random(places.length)]!;
      const action = random(9);
      steps.push(`${action}:${ids.indexOf(id)}:${places.indexOf(place)}`);
      switch (action) {
        case 0:
          engine.rename(id, `mine ${step}`);
          break;
        case 1:
          changeElsewhere(id, { name: `theirs ${step}` });
          break;
        case 2:
          engine.move(id, place, null);
          break;
        case 3:
          changeElsewhere(id, { parentId: place });
          break;
        case 4:
          engine.remove(id);
          break;
        case 5:
          api.answerBatches(networkError(new TypeError("fetch failed")));
          api.failPulls(networkError(new TypeError("fetch failed")));
          break;
        case 6:
          api.answerBatches(new ApiError(503, "UNAVAILABLE", "Service unavailable"));
          break;
        case 7:
          await engine.pull();
          break;
        default:
          await engine.retry().catch(() => undefined);
      }
      await settle(engine);

      const restarted = engineFixture({ api: offline as never, persistence: await fullCopyOf(persistence, workspaceId), keyRing, workspaceId }).engine;
      await restarted.load();
      // What the tree shows: an item under a deleted folder is not shown, whatever its own state.
      type Shown = [string | undefined, Shown[]];
      const shownNode = (node: ItemTreeNode<WorkspaceItem>): Shown => [nameOf(node.item), node.children.map(shownNode)];
      const shown = (on: typeof engine) => on.tree().map(shownNode);
      expect(shown(restarted), `after steps ${steps.join(" ")}`).toEqual(shown(engine));
      restarted.dispose();
    }
  });
});
