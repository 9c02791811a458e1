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
  await copy.ownStates.keepOnly(workspaceId, (await persistence.ownStates.load(workspaceId)) ?? {});
  await copy.heldBack.save(workspaceId, await persistence.heldBack.load(workspaceId));
  return copy;
}

/** A device over the scripted server, loaded, with one collection sent. */
async function startedDevice() {
  const f = engineFixture();
  await f.engine.load();
  const collection = f.engine.createCollection("Shop API");
  await settle(f.engine);
  return { ...f, persistence: f.persistence as MemoryPersistence, collection };
}

type Device = Awaited<ReturnType<typeof startedDevice>>;

/** A device started again, offline, over a copy of what `device` stored. */
async function restartedFrom({ persistence, keyRing, workspaceId }: Device) {
  const restarted = engineFixture({ api: offline as never, persistence: await copyOf(persistence, workspaceId), keyRing, workspaceId }).engine;
  await restarted.load();
  return restarted;
}

/**
 * Another device's rename or move of the item, as the server takes it. It never makes a folder its
 * own ancestor (a loop this device's moves and theirs may make on the stand-in server, which takes
 * both, is passed over).
 */
function changeElsewhere({ api, engine, keyRing, workspaceId }: Device, id: string, change: { name?: string; parentId?: string }): void {
  const dto = api.stored.get(id)!;
  if (dto.deleted) return;
  const parentId = change.parentId ?? dto.parentId;
  const above = new Set<string>();
  for (let at: string | null = parentId; at !== null && !above.has(at); at = api.stored.get(at)?.parentId ?? null) above.add(at);
  if (above.has(id)) return;
  const payload = { ...(engine.decodeDto(dto).payload as ItemPayload), ...(change.name === undefined ? {} : { name: change.name }) } as ItemPayload;
  const sealed = sealItemPayload({ workspaceId, itemId: id, type: dto.type, keyRing, state: { version: dto.version + 1, parentId } }, payload);
  api.apply([{ op: "upsert", id, type: dto.type, parentId, sortKey: dto.sortKey, payload: sealed, baseVersion: dto.version }]);
}

// A device edits, sends, fails, meets conflicts and half-answered replies in a random order; after
// every step a device started from a copy of what it stored must show exactly what it shows. A
// failing seed prints the steps it took.
describe("a device restarted after any step", () => {
  it.each(Array.from({ length: 24 }, (_, n) => n + 1))("shows what the running device showed (seed %i)", async (seed) => {
    const random = seededRandom(seed);
    const device = await startedDevice();
    const { engine, api, collection } = device;
    const requests = Array.from({ length: 4 }, (_, n) => engine.createRequest(collection.id, { name: `R${n}` }));
    await settle(engine);
    const ids = [collection.id, ...requests.map((request) => request.id)];
    const steps: string[] = [];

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
          changeElsewhere(device, id, { name: `theirs ${step}` });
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

      const restarted = await restartedFrom(device);
      const shown = (on: typeof engine) => new Map(on.children(collection.id).map((item) => [item.id, nameOf(item)]));
      expect({ steps, shown: shown(restarted) }).toEqual({ steps, shown: shown(engine) });
      restarted.dispose();
    }
  });
});

// The same over a tree of folders, with deletes of folders and moves on either device: what a
// folder's waiting delete takes with it, and gives back, must read back the same after a restart.
describe("a device restarted after any step in a tree of folders", () => {
  it.each(Array.from({ length: 40 }, (_, n) => n + 1))("shows what the running device showed (seed %i)", async (seed) => {
    const random = seededRandom(seed);
    const device = await startedDevice();
    const { engine, api, collection } = device;
    const outer = engine.createFolder(collection.id, "Outer")!;
    const inner = engine.createFolder(outer.id, "Inner")!;
    const aside = engine.createFolder(collection.id, "Aside")!;
    const folders = [outer, inner, aside];
    const requests = [outer, inner, aside, collection].map((parent, n) => engine.createRequest(parent.id, { name: `R${n}` }));
    await settle(engine);
    const ids = [...folders, ...requests].map((item) => item.id);
    const places = [collection.id, ...folders.map((folder) => folder.id)];
    const steps: string[] = [];

    // Another device's delete, with everything below the item, as the server deletes it.
    const removeElsewhere = (id: string) => {
      const doomed = new Set([id]);
      for (const above of doomed) for (const dto of api.stored.values()) if (dto.parentId === above && !dto.deleted && dto.id !== id) doomed.add(dto.id);
      for (const each of doomed) if (!api.stored.get(each)!.deleted) api.apply([{ op: "delete", id: each, baseVersion: api.stored.get(each)!.version }]);
    };

    // What the server does with a folder's delete in the same write: everything below goes too.
    const cascadeDeletes = () => {
      for (const dto of [...api.stored.values()]) if (dto.deleted) removeElsewhere(dto.id);
    };

    for (let step = 0; step < 30; step++) {
      const id = ids[random(ids.length)]!;
      const place = places[random(places.length)]!;
      const action = random(10);
      steps.push(`${action}:${ids.indexOf(id)}:${places.indexOf(place)}`);
      switch (action) {
        case 0:
          engine.rename(id, `mine ${step}`);
          break;
        case 1:
          changeElsewhere(device, id, { name: `theirs ${step}` });
          break;
        case 2:
          engine.move(id, place, null);
          break;
        case 3:
          changeElsewhere(device, id, { parentId: place });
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
        case 8:
          removeElsewhere(id);
          break;
        default:
          await engine.retry().catch(() => undefined);
      }
      await settle(engine);
      cascadeDeletes();

      const restarted = await restartedFrom(device);
      // What the tree shows: an item under a deleted folder is not shown, whatever its own state.
      type Shown = [string | undefined, Shown[]];
      const shownNode = (node: ItemTreeNode<WorkspaceItem>): Shown => [nameOf(node.item), node.children.map(shownNode)];
      const shown = (on: typeof engine) => on.tree().map(shownNode);
      expect(shown(restarted), `after steps ${steps.join(" ")}`).toEqual(shown(engine));
      restarted.dispose();
    }
  });
});
