import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../platform/memory-local-store";
import type { SyncPersistence } from "../platform/local-store";
import type { AcceptedStates, EnvelopeLedgerStore } from "./envelope-ledger";
import { engineFixture, settle } from "./testing/engine-fixture";

beforeAll(readyCrypto);

/**
 * Stores whose writes of what an answer changed (accepted states, own states, item states) are held
 * until released, each noted as it reaches the store: what reaches it before the first is released
 * waits for the database together.
 */
function heldStores() {
  const stored = createMemoryPersistence();
  const arrived: string[] = [];
  const releases: Array<() => void> = [];
  let first!: () => void;
  const firstArrived = new Promise<void>((resolve) => (first = resolve));
  const held = <A extends unknown[]>(name: string, write: (...args: A) => Promise<void>) => async (...args: A) => {
    arrived.push(name);
    first();
    await new Promise<void>((resolve) => releases.push(resolve));
    await write(...args);
  };
  const states: AcceptedStates = {};
  const envelopes: EnvelopeLedgerStore = {
    load: async () => null,
    save: held("accepted states", async (changes: AcceptedStates) => void Object.assign(states, changes)),
  };
  const persistence: SyncPersistence = {
    ...stored,
    saveItems: held("item states", stored.saveItems),
    ownStates: { ...stored.ownStates, save: held("own states", stored.ownStates.save), keepOnly: held("own states", stored.ownStates.keepOnly) },
  };
  const releaseAll = () => releases.splice(0).forEach((release) => release());
  return { persistence, envelopes, arrived, firstArrived, releaseAll };
}

describe("the writes of what a batch's answer changed", () => {
  it("reach the database together, and the sent record goes only once all are stored", async () => {
    const { persistence, envelopes, arrived, firstArrived, releaseAll } = heldStores();
    const { engine, workspaceId } = engineFixture({ persistence, envelopes });
    await engine.load();
    engine.createCollection("Shop");
    await firstArrived;
    expect([...arrived].sort()).toEqual(["accepted states", "item states", "own states"]);
    expect(await persistence.outbox.peek(workspaceId)).toHaveLength(1);
    releaseAll();
    await settle(engine);
    expect(await persistence.outbox.peek(workspaceId)).toEqual([]);
  });
});
