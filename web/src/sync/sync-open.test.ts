// @vitest-environment node
import type { WorkspaceItem } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { networkError } from "../api/api-error";
import { STRETCH_ENTRIES } from "../platform/in-stretches";
import { ItemMap } from "./item-map";
import type { WorkspaceSyncEngine } from "./sync-engine";
import { engineFixture, settle } from "./testing/engine-fixture";

beforeAll(readyCrypto);

/** More stored items than fit in two stretches of the opening. */
const REQUESTS = STRETCH_ENTRIES * 2 + 100;

const shownTree = (engine: WorkspaceSyncEngine) =>
  [...engine.getSnapshot().items.values()]
    .filter((item) => !item.deleted)
    .map((item) => [item.id, item.parentId, item.sortKey, item.version, item.payload] as const)
    .sort(([a], [b]) => a.localeCompare(b));

/** A device that stored a large workspace, and the same workspace opened again from what it stored. */
async function storedWorkspace() {
  const first = engineFixture();
  await first.engine.load();
  const collection = first.engine.createCollection("Orders API");
  first.engine.editTogether(() => {
    for (let n = 0; n < REQUESTS; n++) first.engine.createRequest(collection.id, { name: `Request ${n}`, url: `https://api.test/orders/${n}` });
  });
  await settle(first.engine);
  const reopen = () => engineFixture({ api: first.api, persistence: first.persistence, keyRing: first.keyRing, workspaceId: first.workspaceId }).engine;
  return { ...first, collection, reopen };
}

/**
 * Runs `turn` in every task the window gets from the start of `engine`'s load until it is loaded:
 * what a key typed meanwhile would meet.
 */
async function loadTakingTurns(engine: WorkspaceSyncEngine, turn: () => void): Promise<void> {
  let opening = true;
  const take = () => {
    if (!opening) return;
    turn();
    setTimeout(take, 0);
  };
  setTimeout(take, 0);
  try {
    await engine.load();
  } finally {
    opening = false;
  }
}

describe("opening a large workspace stored on the device", () => {
  it("gives the window turns while it opens, shows the workspace whole or not at all, and shows what it stored", async () => {
    const stored = await storedWorkspace();
    const reopened = stored.reopen();
    const seen: Array<{ loaded: boolean; items: number }> = [];
    await loadTakingTurns(reopened, () => {
      const snapshot = reopened.getSnapshot();
      seen.push({ loaded: snapshot.loaded, items: snapshot.items.size });
    });
    const whileOpening = seen.filter((turn) => !turn.loaded);
    expect(whileOpening.length).toBeGreaterThanOrEqual(2);
    expect(whileOpening.every((turn) => turn.items === 0)).toBe(true);
    expect(shownTree(reopened)).toEqual(shownTree(stored.engine));
    expect(reopened.orderedChildren(stored.collection.id)).toHaveLength(REQUESTS);
  });

  it("takes the stored items in a stretch at a time, never all of them in one of the window's turns", async () => {
    const stored = await storedWorkspace();
    const reopened = stored.reopen();
    const taken = vi.spyOn(ItemMap.prototype, "set");
    // An immediate task queued from one runs in the loop's next round, as does each next stretch of
    // the opening: one probe comes between any two stretches.
    const perTurn: number[] = [];
    let counted = 0;
    let opening = true;
    const count = () => {
      perTurn.push(taken.mock.calls.length - counted);
      counted = taken.mock.calls.length;
    };
    const probe = () => {
      count();
      if (opening) setImmediate(probe);
    };
    setImmediate(probe);
    try {
      await reopened.load();
    } finally {
      opening = false;
      count();
      taken.mockRestore();
    }
    expect(perTurn.reduce((sum, each) => sum + each, 0)).toBeGreaterThanOrEqual(REQUESTS);
    expect(Math.max(...perTurn)).toBeLessThanOrEqual(STRETCH_ENTRIES);
    expect(shownTree(reopened)).toEqual(shownTree(stored.engine));
  });

  it("keeps an edit made while it opens beside the stored ones, and both outlive another restart", async () => {
    const stored = await storedWorkspace();
    // An edit that waits in the stored outbox: the server is out of reach when it is made.
    stored.api.answerBatches(networkError(new TypeError("fetch failed")));
    stored.engine.rename(stored.collection.id, "Orders API v2");
    await settle(stored.engine);
    const reopened = stored.reopen();
    let made: WorkspaceItem | null = null;
    await loadTakingTurns(reopened, () => {
      made ??= reopened.createCollection("Made while opening");
    });
    expect(made).not.toBeNull();
    await settle(reopened);
    const names = (engine: WorkspaceSyncEngine) => engine.children(null).map((item) => (item.payload as { name: string }).name).sort();
    expect(names(reopened)).toEqual(["Made while opening", "Orders API v2"]);
    expect(reopened.hasAnyPendingChanges()).toBe(false);

    const again = stored.reopen();
    await again.load();
    expect(names(again)).toEqual(["Made while opening", "Orders API v2"]);
    expect(stored.api.stored.get(made!.id)).toBeDefined();
    expect(shownTree(again)).toEqual(shownTree(reopened));
  });
});
