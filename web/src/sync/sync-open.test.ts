// @vitest-environment node
import type { WorkspaceItem } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it, vi, type MockInstance } from "vitest";
import { networkError } from "../api/api-error";
import { STRETCH_ENTRIES } from "../platform/in-stretches";
import { createMemoryLocalStore } from "../platform/memory-local-store";
import { EnvelopeLedger, storedLedger, type EnvelopeLedgerStore } from "./envelope-ledger";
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

const WORKSPACE_ID = "0190cccc-0000-7000-8000-000000000003";

/**
 * A device that stored a large workspace, and the same workspace opened again from what it stored;
 * with the states it accepted kept in `envelopes` when given.
 */
async function storedWorkspace(envelopes?: EnvelopeLedgerStore) {
  const first = engineFixture({ workspaceId: WORKSPACE_ID, envelopes });
  await first.engine.load();
  const collection = first.engine.createCollection("Orders API");
  first.engine.editTogether(() => {
    for (let n = 0; n < REQUESTS; n++) first.engine.createRequest(collection.id, { name: `Request ${n}`, url: `https://api.test/orders/${n}` });
  });
  await settle(first.engine);
  const reopen = () => engineFixture({ api: first.api, persistence: first.persistence, keyRing: first.keyRing, workspaceId: first.workspaceId, envelopes }).engine;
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

/**
 * How many calls `spy` saw in each of the thread's turns while `work` ran. An immediate task queued
 * from one runs in the loop's next round, as does each next stretch of an opening: one count comes
 * between any two stretches.
 */
async function callsPerTurn(spy: MockInstance, work: () => Promise<unknown>): Promise<number[]> {
  const perTurn: number[] = [];
  let counted = 0;
  let working = true;
  const count = () => {
    perTurn.push(spy.mock.calls.length - counted);
    counted = spy.mock.calls.length;
  };
  const probe = () => {
    count();
    if (working) setImmediate(probe);
  };
  setImmediate(probe);
  try {
    await work();
  } finally {
    working = false;
    count();
    spy.mockRestore();
  }
  return perTurn;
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
    const perTurn = await callsPerTurn(vi.spyOn(ItemMap.prototype, "set"), () => reopened.load());
    expect(perTurn.reduce((sum, each) => sum + each, 0)).toBeGreaterThanOrEqual(REQUESTS);
    expect(Math.max(...perTurn)).toBeLessThanOrEqual(STRETCH_ENTRIES);
    expect(shownTree(reopened)).toEqual(shownTree(stored.engine));
  });

  it("takes the accepted states stored beside the items in a stretch at a time as well", async () => {
    const { acceptedStates } = createMemoryLocalStore();
    const stored = await storedWorkspace(storedLedger(acceptedStates, WORKSPACE_ID));
    const reopened = stored.reopen();
    const merge = vi.spyOn(EnvelopeLedger.prototype as unknown as { merge: () => boolean }, "merge");
    const perTurn = await callsPerTurn(merge, () => reopened.load());
    // Each state is merged once from the store and once as its item opens; the last stretch of the
    // one and the first of the other may share a turn.
    expect(perTurn.reduce((sum, each) => sum + each, 0)).toBeGreaterThanOrEqual(REQUESTS * 2);
    expect(Math.max(...perTurn)).toBeLessThanOrEqual(2 * STRETCH_ENTRIES);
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
