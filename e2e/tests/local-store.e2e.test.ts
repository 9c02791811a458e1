import { randomUUID } from "node:crypto";
import path from "node:path";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchApp, type RunningApp } from "../harness/app.ts";
import { bundleForPage, runInPage } from "../harness/page-bundle.ts";

const db = "sqlite:velorn.db";
let pageModule: string;
let app: RunningApp | undefined;

beforeAll(async () => {
  pageModule = await bundleForPage(path.resolve(import.meta.dirname, "../harness/local-store-page.ts"));
});

afterEach(async () => {
  await app?.close();
  app = undefined;
});

async function launchWithStore(): Promise<RunningApp> {
  app = await launchApp();
  await runInPage(app, pageModule);
  return app;
}

/** Opens the user's store in the page and runs `body` (page-side text using `store` and `input`). */
function withStore<T>(running: RunningApp, userId: string, input: unknown, body: string): Promise<{ ok: true; value: T } | { ok: false; error: string }> {
  return running.session.executeAsync(
    `const [userId, input, done] = arguments;
     window.e2eLocalStore.open(userId)
       .then(async (store) => { ${body} })
       .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    [userId, input],
  );
}

const envelope = (marker: string) => ({ v: 1, kv: 1, nonce: "A".repeat(32), data: Buffer.from(`sealed:${marker}`).toString("base64") });

describe("the local store in the real host", () => {
  it("keeps a user's items, outbox, history, caches and entries of item states and drafts in the database across a restart", async () => {
    const userId = randomUUID();
    const ws = randomUUID();
    const items = Array.from({ length: 800 }, (_, n) => ({
      id: randomUUID(),
      workspaceId: ws,
      type: "request",
      parentId: null,
      collectionId: null,
      sortKey: `a${n}`,
      payload: n % 100 === 0 ? null : envelope(`item ${n}`),
      version: n,
      seq: n + 1,
      deleted: n % 7 === 0,
      updatedAt: "2026-03-01T10:00:00.000Z",
      updatedBy: userId,
    }));
    const ops = [{ op: "delete", id: randomUUID(), baseVersion: 2 }];
    const entry = {
      id: randomUUID(),
      workspaceId: ws,
      requestItemId: null,
      name: "Private request",
      method: "POST",
      url: "https://api.example.test/private",
      status: 201,
      durationMs: 12,
      sizeBytes: 2,
      error: null,
      request: { requestId: "r-1", method: "POST", url: "https://api.example.test/private", headers: [], autoHeaderNames: [] },
      response: { status: 201, statusText: "Created", headers: [], sizeBytes: 2, timeMs: 12 },
      responseBodyPreview: "e30=",
      createdAt: "2026-03-01T10:00:00.000Z",
    };

    const first = await launchWithStore();
    const written = await withStore<{ outboxId: number }>(
      first,
      userId,
      { ws, items, ops, entry },
      `const { ws, items, ops, entry } = input;
       await store.persistence.saveItems(ws, items);
       await store.persistence.setLastSeq(ws, 800);
       const record = await store.persistence.outbox.add(ws, { ops, createdAt: "2026-03-01T10:00:00.000Z" });
       await store.history.add(entry);
       await store.favourites.replace(ws, [items[3].id, items[1].id]);
       await store.kv.set("me", "{\\"name\\":\\"Private Person\\"}");
       await store.acceptedStates.save(ws, { [items[1].id]: [2, false, { n1: 2 }], [items[2].id]: [3, true] });
       await store.acceptedStates.save(ws, { [items[1].id]: [4, false, { n1: 4, n2: 4 }], [items[2].id]: [1, false, { n3: 1 }] });
       await store.persistence.ownStates.save(ws, { [items[1].id]: [5, 2], [items[2].id]: [6, 3] });
       await store.persistence.ownStates.keepOnly(ws, { [items[2].id]: [6, 3] });
       await store.drafts.write(ws, { "draft:a": { name: "Draft A" }, "draft:b": { name: "Draft B" } });
       await store.drafts.write(ws, { "draft:a": { name: "Draft A, typed" }, "draft:b": null });
       return { outboxId: record.id };`,
    );
    expect(written.ok ? written.value.outboxId : written.error).toEqual(expect.any(Number));

    const key = await first.invoke("secure_store_get", { key: `vn.localDbKey.${userId}` });
    expect(key.ok && typeof key.value === "string" && Buffer.from(key.value, "base64").length).toBe(32);
    const rows = await first.invoke("plugin:sql|select", {
      db,
      query: "SELECT payload_json FROM items WHERE workspace_id = ? AND id = ?",
      values: [ws, items[1]!.id],
    });
    const sealed = rows.ok ? (rows.value as Array<{ payload_json: string }>)[0]!.payload_json : rows.error;
    expect(Object.keys(JSON.parse(sealed))).toEqual(["v", "kv", "nonce", "data"]);
    expect(sealed).not.toContain(userId);
    await first.close();
    app = undefined;

    const second = await launchWithStore();
    const read = await withStore<Record<string, unknown>>(
      second,
      userId,
      { ws },
      `const { ws } = input;
       return {
         items: await store.persistence.loadItems(ws),
         lastSeq: await store.persistence.getLastSeq(ws),
         outbox: await store.persistence.outbox.peek(ws),
         history: await store.history.list(ws),
         favourites: await store.favourites.list(ws),
         me: await store.kv.get("me"),
         acceptedStates: await store.acceptedStates.load(ws),
         ownStates: await store.persistence.ownStates.load(ws),
         drafts: Object.fromEntries(await store.drafts.load(ws)),
       };`,
    );
    expect(read.ok ? "" : read.error).toBe("");
    const stored = read.ok ? read.value : {};
    const byId = (list: unknown) => [...(list as Array<{ id: string }>)].sort((a, b) => a.id.localeCompare(b.id));
    expect(byId(stored.items)).toEqual(byId(items));
    expect(stored.lastSeq).toBe(800);
    expect(stored.outbox).toEqual([
      { id: written.ok ? written.value.outboxId : -1, workspaceId: ws, ops, createdAt: "2026-03-01T10:00:00.000Z", attempts: 0, lastError: null },
    ]);
    expect(stored.history).toEqual([entry]);
    expect(stored.favourites).toEqual([items[3]!.id, items[1]!.id]);
    expect(stored.me).toBe('{"name":"Private Person"}');
    // Each entry kept its higher version, its binding once made, and its first version of each nonce.
    expect(stored.acceptedStates).toEqual({ [items[1]!.id]: [4, false, { n1: 2, n2: 4 }], [items[2]!.id]: [3, true] });
    expect(stored.ownStates).toEqual({ [items[2]!.id]: [6, 3] });
    expect(stored.drafts).toEqual({ "draft:a": { name: "Draft A, typed" } });
    expect(await second.invoke("secure_store_get", { key: `vn.localDbKey.${userId}` })).toEqual(key);
  });
});
