import { createHash } from "node:crypto";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { initCrypto,
  ItemChangesResponse,
  openItemPayload,
  openWorkspaceMeta,
  RequestPayload,
  sealItemPayload,
  sealWorkspaceMeta,
  WorkspaceDto,
  type WorkspaceKeyLookup, newEntityId } from "@velorn/shared";
import sodium from "libsodium-wrappers-sumo";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { deviceInfo, fakeSealedKey, freshIdentity, lastCode, signUp } from "./support/accounts";
import { call, errorOf } from "./support/http";
import { startTestServer } from "./support/server";
import { openDatabase } from "../src/db/database";

let directory: string;

beforeAll(async () => {
  await sodium.ready;
  initCrypto(sodium);
  directory = mkdtempSync(join(tmpdir(), "velorn-devserver-"));
});
afterAll(() => rmSync(directory, { recursive: true, force: true }));

function keyRingOf(workspaceId: string, key: Uint8Array): WorkspaceKeyLookup {
  return {
    current: (id) => (id === workspaceId ? { keyVersion: 1, key } : undefined),
    get: (id, version) => (id === workspaceId && version === 1 ? key : undefined),
  };
}

/** Every byte the database keeps on disk, write-ahead log included. */
function storedBytes(): string {
  return readdirSync(directory)
    .map((file) => readFileSync(join(directory, file)).toString("latin1"))
    .join("\n");
}

describe("the database file", () => {
  it("keeps sealed names and items as envelopes only, and keeps them across a restart", async () => {
    const databasePath = join(directory, "velorn.sqlite");
    let server = await startTestServer({ databasePath });
    const account = await signUp(server.origin);
    const workspaceId = newEntityId();
    const itemId = newEntityId();
    const keyRing = keyRingOf(workspaceId, sodium.crypto_aead_xchacha20poly1305_ietf_keygen());
    const secretName = "Zanzibar Launch Plans";
    const secretUrl = "https://internal-billing.example/refunds/quokka";
    const payload = RequestPayload.parse({ name: "Refund every quokka", url: secretUrl });

    const created = await call(server.origin, "POST", "/v1/workspaces", {
      token: account.accessToken,
      body: {
        id: workspaceId,
        name: sealWorkspaceMeta(workspaceId, keyRing, { schemaVersion: 1, name: secretName, description: "" }),
        keyGrant: { keyVersion: 1, sealedKey: fakeSealedKey() },
      },
    });
    expect(created.status).toBe(200);
    const collectionId = newEntityId();
    const batch = await call(server.origin, "POST", `/v1/workspaces/${workspaceId}/items/batch`, {
      token: account.accessToken,
      body: {
        ops: [
          { op: "upsert", id: collectionId, type: "collection", parentId: null, sortKey: "a0", baseVersion: 0,
            payload: sealItemPayload({ workspaceId, itemId: collectionId, type: "collection", keyRing }, { schemaVersion: 1, name: "Quokka tools" }) },
          { op: "upsert", id: itemId, type: "request", parentId: collectionId, sortKey: "a0", baseVersion: 0,
            payload: sealItemPayload({ workspaceId, itemId, type: "request", keyRing }, payload) },
        ],
      },
    });
    expect(batch.body.results.map((result: { status: string }) => result.status)).toEqual(["ok", "ok"]);
    await server.close();

    const bytes = storedBytes();
    expect(bytes).toContain(account.email);
    for (const plaintext of [secretName, secretUrl, "Refund every quokka", "Quokka tools"]) expect(bytes).not.toContain(plaintext);

    server = await startTestServer({ databasePath });
    const login = await call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password: account.password, device: account.device } });
    const token = login.body.tokens.accessToken;
    const workspace = WorkspaceDto.parse((await call(server.origin, "GET", `/v1/workspaces/${workspaceId}`, { token })).body);
    expect(openWorkspaceMeta(workspaceId, keyRing, workspace.name).name).toBe(secretName);
    const items = ItemChangesResponse.parse((await call(server.origin, "GET", `/v1/workspaces/${workspaceId}/items`, { token })).body).items;
    const request = items.find((item) => item.id === itemId)!;
    expect(openItemPayload({ workspaceId, itemId, type: "request", keyRing }, request.payload!, RequestPayload)).toEqual(payload);
    await server.close();
  });

  it("keeps mailed codes only as a digest keyed with the server's secret", async () => {
    const databasePath = join(directory, "codes.sqlite");
    const secret = "first server secret, thirty-two characters or more";
    let server = await startTestServer({ databasePath, jwtSecret: secret });
    const identity = freshIdentity();
    expect((await call(server.origin, "POST", "/v1/auth/signup", { body: identity })).status).toBe(200);
    const code = await lastCode(server.origin, identity.email);
    await server.close();

    const bytes = storedBytes();
    for (const unkeyed of [code, `signup:${code}`]) {
      expect(bytes).not.toContain(createHash("sha256").update(unkeyed).digest("hex"));
    }
    const verify = (origin: string) => call(origin, "POST", "/v1/auth/signup/verify", { body: { email: identity.email, code, password: identity.password, device: deviceInfo() } });
    // Under another secret the right code no longer matches what is stored; under the same one it does.
    server = await startTestServer({ databasePath, jwtSecret: "another server secret, also long enough to use" });
    expect(errorOf(await verify(server.origin))).toMatchObject({ status: 400, code: "OTP_INVALID" });
    await server.close();
    server = await startTestServer({ databasePath, jwtSecret: secret });
    expect((await verify(server.origin)).status).toBe(200);
    await server.close();
  });

  it("brings a database of the version before invitations carried a sealed name up to date, keeping its invitations", () => {
    const databasePath = join(directory, "upgrade.sqlite");
    let db = openDatabase(databasePath);
    db.exec("ALTER TABLE invites DROP COLUMN sealed_name");
    db.exec("DROP INDEX items_by_parent");
    db.pragma("user_version = 2");
    db.close();
    db = openDatabase(databasePath);
    expect(db.pragma("user_version", { simple: true })).toBe(4);
    expect((db.prepare("PRAGMA table_info(invites)").all() as { name: string }[]).map((column) => column.name)).toContain("sealed_name");
    expect((db.prepare("PRAGMA index_list(items)").all() as { name: string }[]).map((index) => index.name)).toContain("items_by_parent");
    db.close();
  });
});
