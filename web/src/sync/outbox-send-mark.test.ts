import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { networkError } from "../api/api-error";
import { createMemoryPersistence } from "../platform/memory-local-store";
import type { OutboxRecord, SyncPersistence } from "../platform/local-store";
import { SEND_BEGUN } from "./outbox";
import { engineFixture, settle } from "./testing/engine-fixture";

beforeAll(readyCrypto);

/** The persistence with the name of each outbox write it is asked for noted, in order. */
function notingOutboxWrites() {
  const stored = createMemoryPersistence();
  const writes: string[] = [];
  const persistence: SyncPersistence = {
    ...stored,
    outbox: {
      ...stored.outbox,
      write: (...args) => (writes.push("write"), stored.outbox.write(...args)),
      markFailed: (...args) => (writes.push("mark"), stored.outbox.markFailed(...args)),
    },
  };
  return { persistence, writes };
}

describe("the record of a batch whose send begins", () => {
  it.each([
    // Committed and sent in the same turn: the record's one write carries the mark.
    { when: "as soon as it is committed", offlineFirst: false, writes: ["write"] },
    // Stored by a send the network refused, then sent again: the record is marked in a write of its own.
    { when: "again after its record was stored", offlineFirst: true, writes: ["mark"] },
  ])("is marked on disk before the batch goes out, sent $when", async ({ offlineFirst, writes: expected }) => {
    const { persistence, writes } = notingOutboxWrites();
    const { engine, api, workspaceId } = engineFixture({ persistence });
    await engine.load();
    const stored: OutboxRecord[][] = [];
    const batch = api.items.batch;
    api.items.batch = async (...args) => {
      stored.push(await persistence.outbox.peek(workspaceId));
      return batch(...args);
    };
    if (offlineFirst) api.answerBatches(networkError(new TypeError("offline")));
    engine.createCollection("Shop");
    await settle(engine);
    if (offlineFirst) {
      writes.length = 0;
      stored.length = 0;
      await engine.retryNow();
      await settle(engine);
    }
    expect(stored.map((records) => records.map(({ attempts, lastError }) => ({ attempts, lastError })))).toEqual([
      [{ attempts: offlineFirst ? 2 : 1, lastError: SEND_BEGUN }],
    ]);
    expect(writes).toEqual(expected);
  });
});
