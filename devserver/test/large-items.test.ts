import { createHash, randomBytes } from "node:crypto";
import { ENVELOPE_DATA_MAX, ItemBatchResponse, ItemChangesResponse } from "@velorn/shared";
import { beforeAll, describe, expect, it } from "vitest";
import { PAGE_TEXT_BUDGET, readChangesPage } from "../src/items/changes-page";
import { fakeEnvelope, signUp, type TestAccount } from "./support/accounts";
import { createWorkspace, sendBatch, upsert } from "./support/workspaces";
import { useTestServer } from "./support/server";

// Enough of the largest items to fill the page budget twice over: a page of the client's count would hold
// them all, and with a workspace of a few hundred such items that one reply would outgrow the longest string
// the engine can build.
const LARGEST_ITEMS = 2 * Math.ceil(PAGE_TEXT_BUDGET / ENVELOPE_DATA_MAX) + 1;

const server = useTestServer();
let owner: TestAccount;

beforeAll(async () => {
  owner = await signUp(server.origin, "large");
});

const digestOf = (text: string) => createHash("sha256").update(text).digest("hex");

/** The largest envelope a client may upload: `data` of exactly the capped length. */
function largestEnvelope() {
  return { ...fakeEnvelope(), data: randomBytes((ENVELOPE_DATA_MAX / 4) * 3).toString("base64") };
}

interface PulledPage {
  textLength: number;
  page: ItemChangesResponse;
}

/** Every page from `since` 0 with the client's page size, as raw text lengths and parsed pages. */
async function pullAll(workspaceId: string): Promise<PulledPage[]> {
  const pages: PulledPage[] = [];
  let since = 0;
  for (let hasMore = true; hasMore; ) {
    const response = await fetch(`${server.origin}/v1/workspaces/${workspaceId}/items?since=${since}&limit=500`, {
      headers: { authorization: `Bearer ${owner.accessToken}` },
    });
    const text = await response.text();
    expect(response.status, text.slice(0, 200)).toBe(200);
    const page = ItemChangesResponse.parse(JSON.parse(text));
    pages.push({ textLength: text.length, page });
    ({ nextSince: since, hasMore } = page);
  }
  return pages;
}

describe("pulling large items", () => {
  it("pages a workspace of the largest items by size, each page within its budget, nothing lost", async () => {
    const workspaceId = await createWorkspace(server.origin, owner);
    const ops = Array.from({ length: LARGEST_ITEMS }, () => upsert("collection", null, 0, undefined, largestEnvelope()));
    const reply = await sendBatch(server.origin, owner, workspaceId, ops);
    expect(reply.status).toBe(200);
    expect(ItemBatchResponse.parse(reply.body).results.every((result) => result.status === "ok")).toBe(true);
    const uploaded = new Map(ops.map((op) => [op.id, digestOf(op.payload.data)]));

    const pages = await pullAll(workspaceId);
    expect(pages.length).toBeGreaterThanOrEqual(Math.ceil((LARGEST_ITEMS * ENVELOPE_DATA_MAX) / PAGE_TEXT_BUDGET));
    for (const { textLength, page } of pages) {
      expect(textLength).toBeLessThanOrEqual(PAGE_TEXT_BUDGET);
      expect(page.items.length).toBeGreaterThan(0);
    }
    const pulled = pages.flatMap(({ page }) => page.items);
    expect(pulled.map((item) => item.seq)).toEqual(Array.from({ length: LARGEST_ITEMS }, (_, index) => index + 1));
    expect(new Map(pulled.map((item) => [item.id, digestOf(item.payload!.data)]))).toEqual(uploaded);
    const last = pages[pages.length - 1]!.page;
    expect(last).toMatchObject({ hasMore: false, nextSince: LARGEST_ITEMS, workspaceSeq: LARGEST_ITEMS });
  });

  it("gives an item larger than the page budget a page of its own rather than none", async () => {
    const workspaceId = await createWorkspace(server.origin, owner);
    const ops = Array.from({ length: 3 }, () => upsert("collection", null, 0, undefined, largestEnvelope()));
    expect((await sendBatch(server.origin, owner, workspaceId, ops)).status).toBe(200);
    const workspace = { id: workspaceId, item_seq: ops.length };

    const pages = [];
    for (let since = 0, hasMore = true; hasMore; ) {
      const page = readChangesPage(server.ctx.db, workspace, since, 500, ENVELOPE_DATA_MAX / 2);
      pages.push(page.items.map((item) => item.id));
      ({ nextSince: since, hasMore } = page);
    }
    expect(pages).toEqual(ops.map((op) => [op.id]));
  });
});
