// @vitest-environment node
import { bytesToBase64 } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { itemDto, mapSecureStore, newId } from "../test/local-store-fixtures";
import { SqliteFileDatabase } from "../test/sqlite-file-database";
import { localDbKeyName } from "./local-db-key";
import { createLocalStoreOpener } from "./local-store-opener";
import type { SqlDatabase } from "./sql-database";

beforeAll(readyCrypto);

const databases: SqliteFileDatabase[] = [];
afterEach(() => databases.splice(0).forEach((db) => db.close()));

function fileDatabase() {
  const db = new SqliteFileDatabase();
  databases.push(db);
  return db;
}

const decodedLength = (text: string | undefined) => (text === undefined ? -1 : Buffer.from(text, "base64").length);

describe("createLocalStoreOpener", () => {
  it("creates a user's key on the first open and reads their rows with it on the next run", async () => {
    const db = fileDatabase();
    const secureStore = mapSecureStore();
    const userId = newId();
    const ws = newId();
    const item = itemDto(ws);

    const first = await createLocalStoreOpener({ secureStore, loadDatabase: async () => db }).open(userId);
    const key = secureStore.values.get(localDbKeyName(userId));
    expect(key).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(decodedLength(key)).toBe(32);
    await first.persistence.saveItems(ws, [item]);

    const nextRun = await createLocalStoreOpener({ secureStore, loadDatabase: async () => db }).open(userId);
    expect(secureStore.values.get(localDbKeyName(userId))).toBe(key);
    expect(await nextRun.persistence.loadItems(ws)).toEqual([item]);
  });

  it.each([
    { case: "31 bytes", stored: bytesToBase64(new Uint8Array(31).fill(7)) },
    { case: "text that is not base64", stored: "not a key!" },
    { case: "unpadded base64", stored: bytesToBase64(new Uint8Array(32).fill(7)).replace("=", "") },
    { case: "an empty text", stored: "" },
  ])("replaces a stored key of $case; the rows it sealed no longer count", async ({ stored }) => {
    const db = fileDatabase();
    const userId = newId();
    const ws = newId();
    const before = await createLocalStoreOpener({ secureStore: mapSecureStore(), loadDatabase: async () => db }).open(userId);
    await before.persistence.saveItems(ws, [itemDto(ws)]);
    await before.persistence.setLastSeq(ws, 30);

    const secureStore = mapSecureStore({ [localDbKeyName(userId)]: stored });
    const after = await createLocalStoreOpener({ secureStore, loadDatabase: async () => db }).open(userId);
    const replaced = secureStore.values.get(localDbKeyName(userId));
    expect(replaced).not.toBe(stored);
    expect(decodedLength(replaced)).toBe(32);
    expect(await after.persistence.loadItems(ws)).toEqual([]);
    expect(await after.persistence.getLastSeq(ws)).toBe(0);
  });

  it("loads the database once for every user and keeps one store per user", async () => {
    const db = fileDatabase();
    let loads = 0;
    const opener = createLocalStoreOpener({ secureStore: mapSecureStore(), loadDatabase: async () => (loads++, db) });
    const [alice, bob] = [newId(), newId()];
    const [a1, a2, b] = await Promise.all([opener.open(alice), opener.open(alice), opener.open(bob)]);
    expect(a1).toBe(a2);
    expect(b).not.toBe(a1);
    expect(loads).toBe(1);
  });

  it("forgets a failed database load and a failed key read, so the next open tries again", async () => {
    const db = fileDatabase();
    const attempts: string[] = [];
    const loadDatabase = async (): Promise<SqlDatabase> => {
      attempts.push("load");
      if (attempts.length === 1) throw "unable to open database file";
      return db;
    };
    const secureStore = mapSecureStore();
    const readKey = secureStore.get;
    let keyReadsToFail = 0;
    secureStore.get = async (key) => {
      if (keyReadsToFail-- > 0) throw "Platform secure storage failure: No DBus session or Secret Service provider found";
      return readKey(key);
    };
    const opener = createLocalStoreOpener({ secureStore, loadDatabase });
    const userId = newId();

    await expect(opener.open(userId)).rejects.toBe("unable to open database file");
    await expect(opener.open(userId)).resolves.toBeDefined();
    expect(attempts).toEqual(["load", "load"]);

    keyReadsToFail = 1;
    const other = newId();
    await expect(opener.open(other)).rejects.toMatch(/^Platform secure storage failure/);
    await expect(opener.open(other)).resolves.toBeDefined();
    expect(attempts).toEqual(["load", "load"]);
  });
});
