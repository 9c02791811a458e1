import { MemberListResponse, MyInviteListResponse, UserKeyRecordDto, WorkspaceDto, WorkspaceListResponse } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { fakeEnvelope, fakeKeyRecord, fakeSealedKey, lastCode, signUp, type TestAccount } from "./support/accounts";
import { call, errorOf } from "./support/http";
import { useTestServer } from "./support/server";
import { createWorkspace, joinWorkspace, sendBatch, upsert } from "./support/workspaces";

const server = useTestServer();

const as = (account: TestAccount) => ({
  get: (path: string) => call(server.origin, "GET", path, { token: account.accessToken }),
  post: (path: string, body?: unknown) => call(server.origin, "POST", path, { token: account.accessToken, body }),
  patch: (path: string, body: unknown) => call(server.origin, "PATCH", path, { token: account.accessToken, body }),
  put: (path: string, body: unknown) => call(server.origin, "PUT", path, { token: account.accessToken, body }),
  delete: (path: string, body?: unknown) => call(server.origin, "DELETE", path, { token: account.accessToken, body }),
});

const join = (owner: TestAccount, workspaceId: string, guest: TestAccount, role: string) => joinWorkspace(server.origin, owner, workspaceId, guest, role);

describe("key records", () => {
  it("stores the wrapped user keys once and lets their wraps change", async () => {
    const account = await signUp(server.origin);
    expect(errorOf(await as(account).get("/v1/keys/me"))).toMatchObject({ status: 404, code: "NOT_FOUND" });
    const record = fakeKeyRecord();
    const created = await as(account).post("/v1/keys/me", record);
    expect(UserKeyRecordDto.parse(created.body)).toEqual({ ...record, keyVersion: 1 });
    expect(errorOf(await as(account).post("/v1/keys/me", fakeKeyRecord()))).toMatchObject({ status: 409, code: "KEYS_ALREADY_SET_UP" });
    expect((await as(account).get("/v1/me")).body.encryptionSetUp).toBe(true);

    const rewrap = fakeKeyRecord();
    expect((await as(account).put("/v1/keys/me/passphrase", { kdf: rewrap.kdf, privateKeyByPassphrase: rewrap.privateKeyByPassphrase })).status).toBe(204);
    expect((await as(account).put("/v1/keys/me/recovery", { privateKeyByRecovery: rewrap.privateKeyByRecovery, recoveryKeyCheck: rewrap.recoveryKeyCheck })).status).toBe(204);
    expect((await as(account).get("/v1/keys/me")).body).toEqual({ ...rewrap, publicKey: record.publicKey, keyVersion: 1 });
  });
});

describe("two members", () => {
  it("takes an invited member from pending_key to active once an admin grants the key", async () => {
    const owner = await signUp(server.origin, "owner");
    const guest = await signUp(server.origin, "guest");
    const name = fakeEnvelope();
    const workspaceId = await createWorkspace(server.origin, owner, name);
    const listed = WorkspaceListResponse.parse((await as(owner).get("/v1/workspaces")).body).workspaces;
    expect(listed).toEqual([expect.objectContaining({ id: workspaceId, name, ownerId: owner.userId, role: "owner", memberStatus: "active", currentKeyVersion: 1, itemSeq: 0 })]);

    expect(errorOf(await as(guest).get(`/v1/workspaces/${workspaceId}/members`))).toMatchObject({ status: 404, code: "WORKSPACE_NOT_FOUND" });

    const invite = await as(owner).post(`/v1/workspaces/${workspaceId}/invites`, { email: guest.email.toUpperCase(), role: "editor" });
    expect(invite.body).toMatchObject({ email: guest.email, role: "editor", status: "pending", invitedBy: { name: "Test User", email: owner.email } });
    expect(errorOf(await as(owner).post(`/v1/workspaces/${workspaceId}/invites`, { email: guest.email, role: "viewer" })).code).toBe("CONFLICT");
    expect(errorOf(await as(owner).post(`/v1/workspaces/${workspaceId}/invites`, { email: owner.email, role: "viewer" })).code).toBe("CONFLICT");

    const mine = MyInviteListResponse.parse((await as(guest).get("/v1/invites")).body).invites;
    expect(mine).toEqual([expect.objectContaining({ id: invite.body.id, workspaceId, role: "editor" })]);
    expect(errorOf(await as(owner).post(`/v1/invites/${invite.body.id}/accept`)).status).toBe(404);

    const joined = WorkspaceDto.parse((await as(guest).post(`/v1/invites/${invite.body.id}/accept`)).body);
    expect(joined).toMatchObject({ id: workspaceId, role: "editor", memberStatus: "pending_key" });
    expect((await as(guest).get(`/v1/workspaces/${workspaceId}/keys/me`)).body).toEqual({ keys: [] });
    const [refused] = (await sendBatch(server.origin, guest, workspaceId, [upsert("collection", null)])).body.results;
    expect(refused).toMatchObject({ status: "error", code: "FORBIDDEN" });

    const guestKeys = fakeKeyRecord();
    await as(guest).post("/v1/keys/me", guestKeys);
    const members = MemberListResponse.parse((await as(owner).get(`/v1/workspaces/${workspaceId}/members`)).body).members;
    expect(members.map((member) => [member.userId, member.role, member.status, member.publicKey])).toEqual([
      [owner.userId, "owner", "active", null],
      [guest.userId, "editor", "pending_key", guestKeys.publicKey],
    ]);

    const sealedKey = fakeSealedKey();
    expect(errorOf(await as(guest).post(`/v1/workspaces/${workspaceId}/keys`, { grants: [{ userId: guest.userId, keyVersion: 1, sealedKey }] })).code).toBe("FORBIDDEN");
    expect((await as(owner).post(`/v1/workspaces/${workspaceId}/keys`, { grants: [{ userId: guest.userId, keyVersion: 1, sealedKey }] })).status).toBe(204);
    expect((await as(guest).get(`/v1/workspaces/${workspaceId}/keys/me`)).body).toEqual({ keys: [{ keyVersion: 1, sealedKey }] });
    expect((await as(guest).get(`/v1/workspaces/${workspaceId}`)).body.memberStatus).toBe("active");
    const [accepted] = (await sendBatch(server.origin, guest, workspaceId, [upsert("collection", null)])).body.results;
    expect(accepted.status).toBe("ok");
  });

  it("keeps viewers read-only and roles within what each manager may give", async () => {
    const owner = await signUp(server.origin, "owner");
    const admin = await signUp(server.origin, "admin");
    const viewer = await signUp(server.origin, "viewer");
    const workspaceId = await createWorkspace(server.origin, owner);
    await join(owner, workspaceId, admin, "admin");
    await join(owner, workspaceId, viewer, "viewer");

    const [viewerEdit] = (await sendBatch(server.origin, viewer, workspaceId, [upsert("collection", null)])).body.results;
    expect(viewerEdit).toMatchObject({ status: "error", code: "FORBIDDEN" });
    expect((await as(viewer).get(`/v1/workspaces/${workspaceId}/items`)).status).toBe(200);

    const member = (userId: string) => `/v1/workspaces/${workspaceId}/members/${userId}`;
    const cases: [TestAccount, string, string, number][] = [
      [admin, viewer.userId, "admin", 403],
      [admin, owner.userId, "viewer", 403],
      [viewer, admin.userId, "viewer", 403],
      [admin, admin.userId, "editor", 403],
      [admin, viewer.userId, "editor", 200],
      [owner, viewer.userId, "viewer", 200],
    ];
    for (const [who, target, role, status] of cases) {
      expect((await as(who).patch(member(target), { role })).status).toBe(status);
    }
    expect(errorOf(await as(admin).post(`/v1/workspaces/${workspaceId}/invites`, { email: "someone@example.com", role: "admin" })).code).toBe("FORBIDDEN");
    expect(errorOf(await as(owner).delete(member(owner.userId))).code).toBe("FORBIDDEN");
    expect(errorOf(await as(admin).delete(`/v1/workspaces/${workspaceId}`)).code).toBe("FORBIDDEN");

    expect(errorOf(await as(owner).post(`/v1/workspaces/${workspaceId}/transfer-ownership`, { userId: viewer.userId })).code).toBe("FORBIDDEN");
    expect((await as(owner).post(`/v1/workspaces/${workspaceId}/transfer-ownership`, { userId: admin.userId })).status).toBe(204);
    expect((await as(owner).get(`/v1/workspaces/${workspaceId}`)).body).toMatchObject({ role: "admin", ownerId: admin.userId });

    expect((await as(viewer).delete(member(viewer.userId))).status).toBe(204);
    expect(errorOf(await as(viewer).get(`/v1/workspaces/${workspaceId}`)).code).toBe("WORKSPACE_NOT_FOUND");
    expect((await as(admin).delete(member(owner.userId))).status).toBe(204);
  });

  it("never replaces a sealed key that a member already holds", async () => {
    const owner = await signUp(server.origin, "owner");
    const admin = await signUp(server.origin, "admin");
    const guest = await signUp(server.origin, "guest");
    const workspaceId = await createWorkspace(server.origin, owner);
    await join(owner, workspaceId, admin, "admin");
    const keysOf = async (account: TestAccount) => (await as(account).get(`/v1/workspaces/${workspaceId}/keys/me`)).body;
    const ownerKeys = await keysOf(owner);
    const adminKeys = await keysOf(admin);

    const invite = await as(admin).post(`/v1/workspaces/${workspaceId}/invites`, { email: guest.email, role: "viewer" });
    await as(guest).post(`/v1/invites/${invite.body.id}/accept`);
    await as(guest).post("/v1/keys/me", fakeKeyRecord());
    const guestGrant = { userId: guest.userId, keyVersion: 1, sealedKey: fakeSealedKey() };
    const cases: [string, TestAccount, object[], number, string][] = [
      ["the owner's key, by an admin", admin, [{ userId: owner.userId, keyVersion: 1, sealedKey: fakeSealedKey() }], 409, "CONFLICT"],
      ["the admin's key, by the owner", owner, [{ userId: admin.userId, keyVersion: 1, sealedKey: fakeSealedKey() }], 409, "CONFLICT"],
      ["a waiting member beside a holder", owner, [guestGrant, { userId: admin.userId, keyVersion: 1, sealedKey: fakeSealedKey() }], 409, "CONFLICT"],
      ["the same member twice", owner, [guestGrant, guestGrant], 400, "VALIDATION_ERROR"],
    ];
    for (const [, granter, grants, status, code] of cases) {
      expect(errorOf(await as(granter).post(`/v1/workspaces/${workspaceId}/keys`, { grants }))).toMatchObject({ status, code });
    }
    expect(await keysOf(owner)).toEqual(ownerKeys);
    expect(await keysOf(admin)).toEqual(adminKeys);
    expect(await keysOf(guest)).toEqual({ keys: [] });

    expect((await as(admin).post(`/v1/workspaces/${workspaceId}/keys`, { grants: [guestGrant] })).status).toBe(204);
    expect(await keysOf(guest)).toEqual({ keys: [{ keyVersion: 1, sealedKey: guestGrant.sealedKey }] });
    expect(errorOf(await as(owner).post(`/v1/workspaces/${workspaceId}/keys`, { grants: [guestGrant] }))).toMatchObject({
      status: 409,
      details: { userIds: [guest.userId] },
    });
  });

  it("keeps the sealed name of an invitation as it came and hands it only to the invitee", async () => {
    const owner = await signUp(server.origin, "owner");
    const guest = await signUp(server.origin, "guest");
    const other = await signUp(server.origin, "other");
    const workspaceId = await createWorkspace(server.origin, owner);
    const sealedName = fakeSealedKey();
    expect(errorOf(await as(owner).post(`/v1/workspaces/${workspaceId}/invites`, { email: guest.email, role: "editor", sealedName: "not base64!" })).status).toBe(400);
    const named = await as(owner).post(`/v1/workspaces/${workspaceId}/invites`, { email: guest.email, role: "editor", sealedName });
    expect(named.status).toBe(200);
    await as(owner).post(`/v1/workspaces/${workspaceId}/invites`, { email: other.email, role: "viewer" });

    expect(MyInviteListResponse.parse((await as(guest).get("/v1/invites")).body).invites).toEqual([expect.objectContaining({ id: named.body.id, sealedName })]);
    const [unnamed] = MyInviteListResponse.parse((await as(other).get("/v1/invites")).body).invites;
    expect(unnamed).not.toHaveProperty("sealedName");
    // Who manages the workspace sees the invitation, not what was sealed for its addressee.
    expect((await as(owner).get(`/v1/workspaces/${workspaceId}/invites`)).body.invites.map((invite: object) => "sealedName" in invite)).toEqual([false, false]);
  });

  it("declines and revokes invitations, deletes a workspace for everyone, and leaves a deletion code the refusal did not spend", async () => {
    const owner = await signUp(server.origin, "owner");
    const guest = await signUp(server.origin, "guest");
    const workspaceId = await createWorkspace(server.origin, owner);
    const first = await as(owner).post(`/v1/workspaces/${workspaceId}/invites`, { email: guest.email, role: "viewer" });
    expect((await as(guest).post(`/v1/invites/${first.body.id}/decline`)).status).toBe(204);
    expect((await as(guest).get("/v1/invites")).body).toEqual({ invites: [] });

    const second = await as(owner).post(`/v1/workspaces/${workspaceId}/invites`, { email: guest.email, role: "viewer" });
    expect((await as(owner).get(`/v1/workspaces/${workspaceId}/invites`)).body.invites).toHaveLength(1);
    expect((await as(owner).delete(`/v1/workspaces/${workspaceId}/invites/${second.body.id}`)).status).toBe(204);
    expect(errorOf(await as(guest).post(`/v1/invites/${second.body.id}/accept`)).status).toBe(404);

    await join(owner, workspaceId, guest, "editor");
    const refusal = await as(owner).delete("/v1/me", { password: owner.password });
    expect(errorOf(refusal)).toMatchObject({ status: 403, code: "FORBIDDEN", details: { reason: "owns_shared_workspaces" } });
    // A mailed code is checked first and spent only with the account: the refusal leaves it working.
    expect((await as(owner).post("/v1/me/delete/code")).status).toBe(204);
    const code = await lastCode(server.origin, owner.email);
    expect(errorOf(await as(owner).delete("/v1/me", { code: code === "123456" ? "654321" : "123456" }))).toMatchObject({ code: "INVALID_CREDENTIALS" });
    expect(errorOf(await as(owner).delete("/v1/me", { code }))).toMatchObject({ status: 403, details: { reason: "owns_shared_workspaces" } });

    expect((await as(owner).delete(`/v1/workspaces/${workspaceId}`)).status).toBe(204);
    expect((await as(guest).get("/v1/workspaces")).body).toEqual({ workspaces: [] });
    expect((await as(owner).delete("/v1/me", { code })).status).toBe(204);
  });
});
