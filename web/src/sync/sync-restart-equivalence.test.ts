// @vitest-environment node
import { sealItemPayload, type ItemPayload, type WorkspaceItem } from "@velorn/shared";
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
