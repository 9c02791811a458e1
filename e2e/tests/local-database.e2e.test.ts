import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchApp, type RunningApp } from "../harness/app.ts";

const db = "sqlite:velorn.db";
let app: RunningApp;

beforeAll(async () => {
  app = await launchApp();
});

afterAll(async () => {
  await app?.close();
});

describe("the local database through the page bridge", () => {
  it("loads the database with its migrations, inserts a row and selects it back", async () => {
    expect(await app.invoke("plugin:sql|load", { db })).toEqual({ ok: true, value: db });
    expect(
      await app.invoke("plugin:sql|select", {
        db,
        query: "SELECT version, description, success FROM schema_migrations ORDER BY version",
        values: [],
      }),
    ).toEqual({
      ok: true,
      value: [
        { version: 1, description: "v1", success: true },
        { version: 2, description: "accepted states", success: true },
        { version: 3, description: "kept entries", success: true },
      ],
    });

    const key = `e2e:${Date.now()}`;
    const inserted = await app.invoke("plugin:sql|execute", {
      db,
      query: "INSERT INTO kv (key, value) VALUES (?, ?)",
      values: [key, "sealed"],
    });
    expect(inserted).toEqual({ ok: true, value: [1, expect.any(Number)] });
    expect(
      await app.invoke("plugin:sql|select", { db, query: "SELECT key, value FROM kv WHERE key = ?", values: [key] }),
    ).toEqual({ ok: true, value: [{ key, value: "sealed" }] });
  });

  it("answers a failed statement with the database's error", async () => {
    await app.invoke("plugin:sql|load", { db });
    const insert = "INSERT INTO favourites_cache (user_id, workspace_id, item_id) VALUES (?, ?, ?)";
    const values = ["e2e-user", "ws", `item-${Date.now()}`];
    expect((await app.invoke("plugin:sql|execute", { db, query: insert, values })).ok).toBe(true);
    const again = await app.invoke("plugin:sql|execute", { db, query: insert, values });
    expect(again.ok).toBe(false);
    expect(again.ok ? "" : again.error).toContain("UNIQUE constraint failed");
  });
});
