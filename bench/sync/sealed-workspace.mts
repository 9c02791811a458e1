// A workspace as the server lists it, its items sealed under the workspace's key, for the sync benchmarks.
import { cryptoLib, ItemChangesResponse, sealItemPayload, type WorkspaceItemDto } from "../../shared/src/index.ts";
import type { MapKeyRing } from "../../shared/src/crypto/testing/map-key-ring.ts";
import type { SyncApi } from "../../web/src/sync/sync-engine.ts";

export const userId = "0190aaaa-0000-7000-8000-000000000001";
export const newKey = () => cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
export const id = (n: number, tag: number) => `0190${tag.toString(16).padStart(4, "0")}-0000-7000-8000-${n.toString(16).padStart(12, "0")}`;

/** A workspace of `size` items as the server lists them: 20 collections, 200 folders, the rest requests. */
export function sealedWorkspace(workspaceId: string, keyRing: MapKeyRing, size: number): WorkspaceItemDto[] {
  const items: WorkspaceItemDto[] = [];
  let seq = 0;
  const add = (type: WorkspaceItemDto["type"], itemId: string, parentId: string | null, collectionId: string | null, payload: object) => {
    seq += 1;
    items.push({
      id: itemId, workspaceId, type, parentId, collectionId, sortKey: `a${(seq % 60).toString(36)}${seq.toString(36)}1`,
      payload: sealItemPayload({ workspaceId, itemId, type, keyRing, state: { version: 1, parentId } }, payload),
      version: 1, seq, deleted: false, updatedAt: "2026-03-01T10:00:00.000Z", updatedBy: userId,
    });
  };
  for (let c = 0; c < 20; c++) {
    const collection = id(c, 1);
    add("collection", collection, null, collection, { name: `Collection ${c}`, variables: [{ id: "v", key: "baseUrl", value: "https://api.test" }] });
    for (let f = 0; f < 10; f++) add("folder", id(c * 10 + f, 2), collection, collection, { name: `Folder ${f}` });
  }
  for (let r = 0; items.length < size; r++) {
    const folder = id(r % 200, 2);
    add("request", id(r, 3), folder, id(Math.floor((r % 200) / 10), 1), {
      name: `Request ${r}`,
      method: r % 3 === 0 ? "POST" : "GET",
      url: `{{baseUrl}}/orders/${r}?expand=items`,
      headers: [{ id: "h1", key: "Accept", value: "application/json" }, { id: "h2", key: "X-Trace", value: `trace-${r}` }],
      params: [{ id: "p1", key: "expand", value: "items" }],
      body: { mode: r % 3 === 0 ? "raw" : "none", raw: JSON.stringify({ order: r, lines: Array.from({ length: 8 }, (_, n) => ({ sku: `SKU-${n}`, qty: n })) }) },
      auth: { type: "bearer", token: "{{token}}" },
      scripts: { preRequest: "", postResponse: "pm.test('ok', () => pm.response.to.have.status(200));" },
    });
  }
  return items;
}

/**
 * A server that lists the items 500 to a page, each reply parsed from its JSON text and checked
 * against its record, as the REST client does; it takes no batches.
 */
export function pagedServer(sealed: readonly WorkspaceItemDto[]): SyncApi {
  const pages: string[] = [];
  for (let start = 0; start < sealed.length; start += 500) {
    const page = sealed.slice(start, start + 500);
    const reply: ItemChangesResponse = { items: page, nextSince: page.at(-1)!.seq, hasMore: start + 500 < sealed.length, workspaceSeq: sealed.length };
    pages.push(JSON.stringify(reply));
  }
  return {
    items: {
      changes: async (_ws: string, since: number) => {
        const text = pages[Math.ceil(since / 500)];
        return ItemChangesResponse.parse(JSON.parse(text ?? JSON.stringify({ items: [], nextSince: since, hasMore: false, workspaceSeq: since })));
      },
      batch: async () => ({ results: [], workspaceSeq: 0 }),
    },
  };
}
