import type { WorkspaceItem } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { describe, expect, it } from "vitest";
import { defaultDecode } from "./item-codec";
import { ItemMap } from "./item-map";
import { ServerStates } from "./server-states";
import { WriteQueue } from "./write-queue";

const shaped = (id: string, fields: Partial<WorkspaceItem>) =>
  ({ id, workspaceId: "w1", type: "request", parentId: "f1", collectionId: "c1", sortKey: "a0", deleted: false, version: 1, seq: 1, payload: { name: id }, ...fields }) as WorkspaceItem;

// A folder shown again (its delete refused, or its live state pulled) gives back what its delete took
// with it: the request below with its user's waiting edit, not one the server itself holds deleted.
describe("what a folder shown again gives back below it", () => {
  it.each([
    { case: "the server holds it live", confirmed: { deleted: false }, staysDeleted: false },
    { case: "the server holds it deleted, the user's side of its conflict still being kept", confirmed: { deleted: true, version: 2 }, staysDeleted: true },
  ])("a request with an edit waiting, shown deleted, when $case", ({ confirmed, staysDeleted }) => {
    const items = new ItemMap();
    const states = new ServerStates({
      workspaceId: "w1",
      keyRing: new MapKeyRing(),
      decode: defaultDecode,
      envelopes: null,
      writes: new WriteQueue(),
      items,
      hasPendingChanges: (id) => id === "r1",
      deleteWaits: () => false,
      heldBackStore: null,
    });
    const collection = shaped("c1", { type: "collection", parentId: null });
    const folder = shaped("f1", { type: "folder", parentId: "c1" });
    for (const each of [collection, folder]) {
      items.set(each);
      states.confirmed.set(each.id, each);
    }
    states.confirmed.set("r1", shaped("r1", confirmed));
    items.set(shaped("r1", { deleted: true, payload: { name: "Mine" } as never }));

    states.restoreBelow("f1", { ...folder, deleted: true });
    expect(items.any("r1")?.deleted).toBe(staysDeleted);
  });
});
