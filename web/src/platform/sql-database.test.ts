import { describe, expect, it } from "vitest";
import { installFakeHost } from "../test/fake-host";
import { LOCAL_DATABASE_URL, openSqlDatabase } from "./sql-database";

describe("openSqlDatabase", () => {
  it("loads the local database and names it in every later call, with a fresh list of values", async () => {
    const host = installFakeHost()
      .answer("plugin:sql|load", ({ db }) => db)
      .answer("plugin:sql|select", () => [{ id: 1 }])
      .answer("plugin:sql|execute", () => [1, 1]);
    const db = await openSqlDatabase();

    const values: unknown[] = ["ws-1"];
    const selected = db.select("SELECT id FROM outbox WHERE workspace_id = ?", values);
    values.push("changed by the caller meanwhile");
    expect(await selected).toEqual([{ id: 1 }]);
    await expect(db.execute("DELETE FROM outbox WHERE id = ?", [1])).resolves.toBeUndefined();

    expect(host.calls).toEqual([
      { command: "plugin:sql|load", args: { db: LOCAL_DATABASE_URL } },
      { command: "plugin:sql|select", args: { db: LOCAL_DATABASE_URL, query: "SELECT id FROM outbox WHERE workspace_id = ?", values: ["ws-1"] } },
      { command: "plugin:sql|execute", args: { db: LOCAL_DATABASE_URL, query: "DELETE FROM outbox WHERE id = ?", values: [1] } },
    ]);
    expect(LOCAL_DATABASE_URL).toBe("sqlite:velorn.db");
  });

  it("sends the statements of a write made of several in one call, each with a fresh list of values", async () => {
    const host = installFakeHost()
      .answer("plugin:sql|load", ({ db }) => db)
      .answer("plugin:sql|execute_all", () => 2);
    const db = await openSqlDatabase();
    const values: unknown[] = [1];
    const written = db.executeAll([
      { query: "DELETE FROM outbox WHERE id = ?", values },
      { query: "DELETE FROM kv WHERE key = ?", values: ["k"] },
    ]);
    values.push("changed by the caller meanwhile");
    await expect(written).resolves.toBeUndefined();
    expect(host.calls.at(-1)).toEqual({
      command: "plugin:sql|execute_all",
      args: {
        db: LOCAL_DATABASE_URL,
        statements: [
          { query: "DELETE FROM outbox WHERE id = ?", values: [1] },
          { query: "DELETE FROM kv WHERE key = ?", values: ["k"] },
        ],
      },
    });
  });

  it("passes the host's failure text on unchanged", async () => {
    installFakeHost()
      .answer("plugin:sql|load", ({ db }) => db)
      .answer("plugin:sql|execute", () => {
        throw "UNIQUE constraint failed: outbox.id";
      });
    const db = await openSqlDatabase();
    await expect(db.execute("INSERT INTO outbox (id) VALUES (?)", [1])).rejects.toBe("UNIQUE constraint failed: outbox.id");
  });
});
