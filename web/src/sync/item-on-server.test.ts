// @vitest-environment node
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { itemOnServer } from "./item-on-server";
import { engineFixture, settle } from "./testing/engine-fixture";

beforeAll(readyCrypto);

/** Whether the promise has settled once the queued work has run. */
async function settledYet(promise: Promise<void>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  await new Promise((resolve) => setTimeout(resolve, 0));
  return done;
}

describe("waiting for an item to reach the server", () => {
  it("waits for a new item's creation to be confirmed, and not for an item the server already holds", async () => {
    const { engine, api } = engineFixture();
    await engine.load();
    const collection = engine.createCollection("Shop API");
    await settle(engine);
    expect(await settledYet(itemOnServer(engine, collection.id))).toBe(true);

    const release = api.holdNextBatch();
    const request = engine.createRequest(collection.id, { name: "Orders" });
    const reached = itemOnServer(engine, request.id);
    const sending = engine.flush().catch(() => undefined);
    expect(await settledYet(reached)).toBe(false);
    release();
    await sending;
    await settle(engine);
    expect(await settledYet(reached)).toBe(true);
  });

  it("stops waiting for an item removed before it was sent", async () => {
    const { engine } = engineFixture();
    await engine.load();
    const collection = engine.createCollection("Shop API");
    const reached = itemOnServer(engine, collection.id);
    engine.remove(collection.id);
    expect(await settledYet(reached)).toBe(true);
  });
});
