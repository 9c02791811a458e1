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

  it("runs statements sent together in the order the page sent them, large and small alike", async () => {
    await app.invoke("plugin:sql|load", { db });
    const key = `e2e-order:${Date.now()}`;
    // Each statement sees the one before it: an update that overtook its insert would change no row.
    const statements = [
      { query: "INSERT INTO kv (key, value) VALUES (?, ?)", values: [key, "a".repeat(2_000_000)] },
      { query: "UPDATE kv SET value = ? WHERE key = ?", values: ["small", key] },
      { query: "UPDATE kv SET value = value || ? WHERE key = ?", values: ["b".repeat(300_000), key] },
      { query: "UPDATE kv SET value = value || ? WHERE key = ?", values: ["!", key] },
      { query: "DELETE FROM kv WHERE key = ? AND value = ?", values: [key, "gone"] },
    ];
    const answers = await app.session.executeAsync<unknown[]>(
      `const [db, statements, done] = arguments;
       Promise.all(statements.map(({ query, values }) => window.__VELORN_IPC__.invoke("plugin:sql|execute", { db, query, values }).then(
         (value) => value[0],
         (error) => String(error)))).then(done);`,
      [db, statements],
    );
    expect(answers).toEqual([1, 1, 1, 1, 0]);
    const stored = await app.invoke("plugin:sql|select", { db, query: "SELECT value FROM kv WHERE key = ?", values: [key] });
    expect(stored).toEqual({ ok: true, value: [{ value: `small${"b".repeat(300_000)}!` }] });
  });

  it("runs the statements of one call as one transaction: all of them, or none when one fails", async () => {
    await app.invoke("plugin:sql|load", { db });
    const key = `e2e-together:${Date.now()}`;
    const insert = { query: "INSERT INTO kv (key, value) VALUES (?, ?)", values: [key, "a".repeat(300_000)] };
    const update = { query: "UPDATE kv SET value = ? WHERE key = ?", values: ["kept", key] };
    expect(await app.invoke("plugin:sql|execute_all", { db, statements: [insert, update] })).toEqual({ ok: true, value: 2 });
    const refused = await app.invoke("plugin:sql|execute_all", {
      db,
      statements: [{ query: "UPDATE kv SET value = ? WHERE key = ?", values: ["lost", key] }, { query: "INSERT INTO kv (key, value) VALUES (?, ?)", values: [key, "twice"] }],
    });
    expect(refused.ok ? "" : refused.error).toContain("statement 2 of 2: database error");
    expect(await app.invoke("plugin:sql|select", { db, query: "SELECT value FROM kv WHERE key = ?", values: [key] })).toEqual({ ok: true, value: [{ value: "kept" }] });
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
