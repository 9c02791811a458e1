// @vitest-environment node
import { readImport, type ImportResult } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { networkError } from "../api/api-error";
import { engineFixture, settle } from "../sync/testing/engine-fixture";
import { importIntoWorkspace } from "./import-into-workspace";
import { postmanCollectionText } from "./testing/import-texts";

beforeAll(readyCrypto);

const place = { userId: "0190bbbb-0000-7000-8000-000000000002", workspaceId: "unused" };

function resultOf(text: string): ImportResult {
  const reading = readImport(text);
  if (reading.state !== "ready") throw new Error(`not importable: ${JSON.stringify(reading)}`);
  return reading.result;
}

async function loadedEngine() {
  const fixture = engineFixture();
  await fixture.engine.load();
  return fixture;
}

/** The engine as the import sees it, counting the flushes the import itself asks for (the engine also sends on its own). */
function counted(engine: Awaited<ReturnType<typeof loadedEngine>>["engine"]) {
  const flush = vi.fn(() => engine.flush());
  return { store: { createItem: engine.createItem.bind(engine), editTogether: engine.editTogether.bind(engine), flush }, flush };
}

/** Runs `work` with a clock that never moves, so that the import's stretches end only where it flushes. */
async function withStillClock<T>(work: () => Promise<T>): Promise<T> {
  const now = vi.spyOn(performance, "now").mockReturnValue(0);
  try {
    return await work();
  } finally {
    now.mockRestore();
  }
}

describe("importIntoWorkspace", () => {
  it("creates 250 items under fresh ids, flushing and reporting after items 100, 200 and 250", async () => {
    const { engine, api } = await loadedEngine();
    const existing = engine.createCollection("Already here");
    await settle(engine);
    const result = resultOf(postmanCollectionText("Big", 248));
    expect(result.items).toHaveLength(250);
    const { store, flush } = counted(engine);
    const progress: Array<[number, number]> = [];

    const outcome = await importIntoWorkspace(store, result, place, (done, total) => progress.push([done, total]));

    expect(progress).toEqual([
      [100, 250],
      [200, 250],
      [250, 250],
    ]);
    expect(flush).toHaveBeenCalledTimes(3);
    expect(outcome).toMatchObject({ draftId: null, created: 250, skipped: 0 });
    const root = engine.get(outcome.rootId!);
    expect(root).toMatchObject({ type: "collection", parentId: null });
    expect(result.items.map((item) => item.id)).not.toContain(outcome.rootId);
    // Placed after what the workspace already held.
    expect(engine.orderedChildren(null).map((item) => item.id)).toEqual([existing.id, root!.id]);
    const [folder] = engine.orderedChildren(root!.id);
    expect(engine.orderedChildren(folder!.id).map((item) => (item.payload as { name: string }).name).slice(0, 3)).toEqual([
      "Request 1",
      "Request 2",
      "Request 3",
    ]);
    // Everything reached the server, in batches of at most 100.
    await settle(engine);
    expect(api.stored.size).toBe(251);
    expect(Math.max(...api.sentBatches.map((batch) => batch.length))).toBeLessThanOrEqual(100);
  });

  it("stops flushing after a failed flush and still creates every item; the store sends them later", async () => {
    const { engine } = await loadedEngine();
    const { store, flush } = counted(engine);
    flush.mockRejectedValueOnce(networkError(new Error("offline")));
    const progress: number[] = [];

    const outcome = await importIntoWorkspace(store, resultOf(postmanCollectionText("Big", 248)), place, (done) => progress.push(done));

    expect(progress).toEqual([100, 200, 250]);
    expect(flush).toHaveBeenCalledTimes(1);
    expect(outcome.created).toBe(250);
    expect(engine.getSnapshot().items.size).toBe(250);
  });

  it("writes the stored outbox once for each stretch of items, not once for each item", async () => {
    const { engine, api, persistence } = await loadedEngine();
    const write = vi.spyOn(persistence.outbox, "write");
    const outcome = await withStillClock(() => importIntoWorkspace(engine, resultOf(postmanCollectionText("Big", 248)), place, () => undefined));
    expect(outcome.created).toBe(250);
    await settle(engine);
    // One record for each of the three stretches of 100, 100 and 50, each sent before the next began.
    expect(write).toHaveBeenCalledTimes(3);
    expect(api.stored.size).toBe(250);
  });

  it("never merges into a batch whose send has begun, and sends every item once", async () => {
    const { engine, api } = await loadedEngine();
    // The first stretch's send fails without an answer: the server may hold it, so it goes again as it stood.
    api.answerBatches(networkError(new Error("connection reset")));
    const outcome = await withStillClock(() => importIntoWorkspace(engine, resultOf(postmanCollectionText("Big", 248)), place, () => undefined));
    expect(outcome.created).toBe(250);
    await settle(engine);
    expect(api.sentBatches.map((batch) => batch.length)).toEqual([100, 100, 100, 50]);
    expect(api.sentBatches[1]).toEqual(api.sentBatches[0]);
    expect(api.stored.size).toBe(250);
  });

  it("skips what the workspace refuses together with everything under it", async () => {
    const { engine } = await loadedEngine();
    const request = { schemaVersion: 1, name: "Loose", method: "GET", url: "https://example.com" } as never;
    const example = { schemaVersion: 1, name: "Saved" } as never;
    const result: ImportResult = {
      kind: "collection",
      name: "Odd",
      warnings: [],
      items: [
        { id: "c", type: "collection", parentId: null, sortKey: "a0", payload: { schemaVersion: 1, name: "Odd" } as never },
        // A request cannot stand at the top level: refused, and its example with it.
        { id: "r", type: "request", parentId: null, sortKey: "a1", payload: request },
        { id: "e", type: "example", parentId: "r", sortKey: "a0", payload: example },
        { id: "r2", type: "request", parentId: "c", sortKey: "a0", payload: request },
      ],
    };
    const outcome = await importIntoWorkspace(engine, result, place, () => undefined);
    expect(outcome).toMatchObject({ created: 2, skipped: 2 });
    expect([...engine.getSnapshot().items.values()].map((item) => item.type).sort()).toEqual(["collection", "request"]);
  });
});
