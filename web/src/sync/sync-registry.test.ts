// @vitest-environment node
import { sealItemPayload, type ItemOp, type RequestPayload } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { v7 as uuidv7 } from "uuid";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { runSignOutResets } from "../account/sign-out-resets";
import type { ApiClient } from "../api/api-client";
import { sharedKeyRing } from "../crypto/key-ring";
import { generateWorkspaceKey } from "../crypto/workspace-keys";
import { installLocalStoreServices, installPageStorage } from "../test/page-services";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { disposeSyncEngine, getSyncEngine } from "./sync-registry";
import { settle } from "./testing/engine-fixture";
import { ScriptedItemsApi } from "./testing/scripted-items-api";
import { eventually } from "../test/wait-bound";

beforeAll(readyCrypto);

const ADA = "0190eeee-0000-7000-8000-0000000000a1";
const BOB = "0190eeee-0000-7000-8000-0000000000b2";
let ws: string;
let api: ScriptedItemsApi;
let services: ReturnType<typeof installLocalStoreServices>;

beforeEach(() => {
  installPageStorage();
  ws = uuidv7();
  api = new ScriptedItemsApi(ws);
  services = installLocalStoreServices(api as unknown as ApiClient);
  sharedKeyRing.set(ws, 1, generateWorkspaceKey());
});
afterEach(() => {
  runSignOutResets();
  sharedKeyRing.clear();
  services.close();
});

/** Ada's loaded engine with one request the server holds, open in her tabs. */
async function adaWithRequest() {
  const engine = getSyncEngine(ws, ADA);
  await eventually(() => expect(engine.getSnapshot().loaded).toBe(true));
  await tabActions.hydrate(ADA, ws);
  const collection = engine.createCollection("Shop");
  const request = engine.createRequest(collection.id, { name: "List orders", url: "https://shop.test/orders" });
  await settle(engine);
  tabActions.open(ADA, ws, request.id);
  return { engine, request, collection };
}

const refuseAll = (ops: ItemOp[]) => ops.map((op) => ({ status: "error" as const, id: op.id, code: "FORBIDDEN", message: "You can't change items in this workspace." }));

describe("the engine registry", () => {
  it("gives each user an engine of their own and disposes them all at sign-out", async () => {
    const ada = getSyncEngine(ws, ADA);
    expect(getSyncEngine(ws, ADA)).toBe(ada);
    await eventually(() => expect(ada.getSnapshot().loaded).toBe(true));
    api.answerBatches(new TypeError("fetch failed"));
    ada.createCollection("Ada's offline work");
    await settle(ada);
    expect(ada.hasAnyPendingChanges()).toBe(true);

    const bob = getSyncEngine(ws, BOB);
    expect(bob).not.toBe(ada);
    expect(bob.userId).toBe(BOB);
    await eventually(() => expect(bob.getSnapshot().loaded).toBe(true));
    expect(bob.hasAnyPendingChanges()).toBe(false);
    expect(bob.children(null)).toEqual([]);

    const listener = vi.fn();
    bob.subscribe(listener);
    runSignOutResets();
    expect(getSyncEngine(ws, BOB)).not.toBe(bob);
    bob.createCollection("After sign-out");
    await Promise.resolve();
    expect(listener).not.toHaveBeenCalled();
    disposeSyncEngine(ws);
  });
});

describe("events nobody is listening to", () => {
  it("keeps a conflict on the item's tab state with the user's version as its draft until the editor resolves it", async () => {
    const { engine, request } = await adaWithRequest();
    const theirs = structuredClone(api.stored.get(request.id)!);
    // Another device renames the request first; this edit then conflicts.
    const release = api.holdNextBatch();
    engine.rename(request.id, "Mine");
    const resealed = sealItemPayload(
      { workspaceId: ws, itemId: request.id, type: "request", keyRing: sharedKeyRing, state: { version: 2, parentId: theirs.parentId } },
      request.payload!,
    );
    const other = api.apply([{ op: "upsert", id: request.id, type: "request", parentId: theirs.parentId, sortKey: theirs.sortKey, payload: resealed, baseVersion: 1 }]);
    expect(other[0]!.status).toBe("ok");
    release();
    await settle(engine);
    const state = tabsStore.getState();
    expect(state.conflicts[request.id]).toBe(true);
    expect(state.conflictEvents[request.id]).toMatchObject({ id: request.id, current: { version: 2 } });
    expect((state.drafts[request.id] as RequestPayload).name).toBe("Mine");
    expect((engine.get(request.id)!.payload as RequestPayload).name).toBe("List orders");
  });

  it("keeps a refused edit as the open tab's unsaved document", async () => {
    const { engine, request } = await adaWithRequest();
    api.answerBatches(refuseAll);
    engine.updatePayload(request.id, { ...(engine.get(request.id)!.payload as RequestPayload), url: "https://shop.test/refused" });
    await settle(engine);
    expect((engine.get(request.id)!.payload as RequestPayload).url).toBe("https://shop.test/orders");
    expect((tabsStore.getState().drafts[request.id] as RequestPayload).url).toBe("https://shop.test/refused");
  });

  it("turns a refused new request that was open into a draft tab holding its text", async () => {
    const { engine, collection } = await adaWithRequest();
    api.answerBatches(refuseAll);
    const fresh = engine.createRequest(collection.id, { name: "Never accepted", url: "https://shop.test/new" });
    tabActions.open(ADA, ws, fresh.id);
    await settle(engine);
    expect(engine.get(fresh.id)).toBeUndefined();
    const { open, active } = tabsStore.getState().byWorkspace[ws]!;
    expect(open).not.toContain(fresh.id);
    expect(active).toMatch(/^draft:/);
    expect(tabsStore.getState().drafts[active!]).toMatchObject({ name: "Never accepted", url: "https://shop.test/new" });
  });
});
