// @vitest-environment node
import type { RequestPayload, WorkspaceItemDto } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { engineFixture, settle } from "../sync/testing/engine-fixture";
import { buildSpecForItem, itemContext, owningCollection, variableLookupForItem } from "./item-context";

beforeAll(readyCrypto);

const bearer = (token: string) => ({ type: "bearer", bearer: { token } });

/** "Shop API" holding a request (in a folder) that calls a third party, and "Prod API" with its own token and key. */
async function twoCollections() {
  const writer = engineFixture();
  await writer.engine.load();
  const shop = writer.engine.createItem("collection", null, { name: "Shop API", variables: [{ id: "v-shop", key: "apiKey", value: "shop-key" }] })!;
  const prod = writer.engine.createItem("collection", null, {
    name: "Prod API",
    auth: bearer("prod-token"),
    variables: [{ id: "v-prod", key: "apiKey", value: "prod-key" }],
  })!;
  const folder = writer.engine.createFolder(shop.id, "Partners")!;
  const request = writer.engine.createRequest(folder.id, { name: "Partner call", url: "https://partner.test/v1?key={{apiKey}}" });
  await settle(writer.engine);
  return { ...writer, shop, prod, folder, request };
}

describe("the collection a request's send takes its variables and auth from", () => {
  it.each([
    { lie: "none", changed: (_ids: { request: string; folder: string }) => [] as string[] },
    { lie: "the request's collectionId changed alone", changed: (ids: { request: string; folder: string }) => [ids.request] },
    { lie: "its folder's and its own collectionId changed", changed: (ids: { request: string; folder: string }) => [ids.request, ids.folder] },
  ])("is the one at the top of its parent chain ($lie)", async ({ changed }) => {
    const w = await twoCollections();
    for (const id of changed({ request: w.request.id, folder: w.folder.id })) {
      w.api.seq += 1;
      w.api.stored.set(id, { ...(w.api.stored.get(id) as WorkspaceItemDto), collectionId: w.prod.id, seq: w.api.seq });
    }
    // A device that has not seen the workspace before reads it as the server serves it now.
    const reader = engineFixture({ api: w.api, keyRing: w.keyRing, workspaceId: w.workspaceId });
    await reader.engine.load();
    const request = reader.engine.get(w.request.id)!;

    expect(owningCollection(reader.engine, request.id)?.id).toBe(w.shop.id);
    expect(variableLookupForItem(reader.engine, request.id).get("apiKey")?.value).toBe("shop-key");
    const built = buildSpecForItem(itemContext(reader.engine, request.id), request.payload as RequestPayload, "1.0.0");
    expect(built.ok && built.spec.url).toBe("https://partner.test/v1?key=shop-key");
    expect(JSON.stringify(built)).not.toContain("prod-");
  });
});

describe("Keep mine of a request deleted with its folder", () => {
  it("brings it back into the collection its parent chain leads to, not the one the server names", async () => {
    const w = await twoCollections();
    const reader = engineFixture({ api: w.api, keyRing: w.keyRing, workspaceId: w.workspaceId });
    await reader.engine.load();
    const mine = reader.engine.get(w.request.id)!.payload!;
    for (const [id, collectionId] of [[w.folder.id, w.shop.id], [w.request.id, w.prod.id]] as const) {
      const stored = w.api.stored.get(id)!;
      w.api.seq += 1;
      w.api.stored.set(id, { ...stored, deleted: true, version: stored.version + 1, collectionId, seq: w.api.seq });
    }
    await reader.engine.pull();

    const kept = reader.engine.keepMine(w.request.id, mine)!;
    expect(reader.engine.get(kept)?.parentId).toBe(w.shop.id);
  });
});
