import { describe, expect, it } from "vitest";
import type { z } from "zod";
import { ENVELOPE_DATA_MAX } from "../crypto/envelope-limits";
import { DeleteAccountRequest, UpdateMeRequest } from "./account-records";
import { CodeChallenge, CodeVerifier, OAuthState } from "./browser-sign-in-records";
import { ItemBatchRequest, ItemChangesQuery, ItemOp, ItemOpResult } from "./item-records";
import { PasskeyDto, PasskeyOptionsResponse } from "./passkey-records";
import { isMfaChallenge } from "./mfa-challenge";
import { LoginResponse, SignupRequest } from "./sign-in-records";
import { MfaCodeRequest, MfaVerifyRequest, RecoveryCodesResponse } from "./two-factor-records";
import { DeviceInfo, displayName } from "./user-records";
import { WorkspaceItemDto } from "./workspace-item";
import { CreateInviteRequest, CreateWorkspaceRequest, MyInviteDto, SEALED_INVITATION_NAME_MAX, WorkspaceDto } from "./workspace-records";

const ID = {
  user: "0190a6b2-7c3d-7e4f-8a5b-6c7d8e9f0a1b",
  workspace: "0190a6b2-7c3d-7e4f-9a5b-6c7d8e9f0a1c",
  item: "0190a6b2-7c3d-7e4f-aa5b-6c7d8e9f0a1d",
  device: "0190a6b2-7c3d-7e4f-ba5b-6c7d8e9f0a1e",
};
const NOW = "2025-06-01T10:00:00.000Z";
const base64Of = (bytes: number) => Buffer.alloc(bytes, 7).toString("base64");
const envelope = (data = base64Of(40)) => ({ v: 1, kv: 1, nonce: base64Of(24), data });

const user = {
  id: ID.user,
  email: "ada@example.org",
  username: "ada",
  firstName: "Ada",
  lastName: "Lovelace",
  status: "active",
  emailVerified: true,
  hasPassword: true,
  encryptionSetUp: false,
  preferences: { theme: "system" },
  mfa: { totpEnabled: false, passkeyCount: 0 },
  createdAt: NOW,
};
const tokens = { accessToken: "a.b.c", accessTokenExpiresAt: NOW, refreshToken: "r", refreshTokenExpiresAt: NOW };
const device = { deviceId: ID.device, name: " laptop ", platform: "linux", appVersion: "0.11.4" };

const item = {
  id: ID.item,
  workspaceId: ID.workspace,
  type: "request",
  parentId: ID.item,
  collectionId: ID.item,
  sortKey: "a0",
  payload: envelope(),
  version: 3,
  seq: 17,
  deleted: false,
  updatedAt: NOW,
  updatedBy: ID.user,
};
const upsert = (id = ID.item) => ({
  op: "upsert",
  id,
  type: "folder",
  parentId: null,
  sortKey: "a0",
  payload: envelope(),
  baseVersion: 0,
});

function firstIssue(schema: z.ZodType, value: unknown) {
  return schema.safeParse(value).error?.issues[0];
}

describe("LoginResponse", () => {
  it("reads a completed sign-in, and a challenge only when it is not one", () => {
    const signIn = LoginResponse.parse({ user, tokens });
    expect(isMfaChallenge(signIn)).toBe(false);

    const challenge = LoginResponse.parse({ mfaRequired: true, mfaToken: "m", methods: ["totp", "email"] });
    expect(isMfaChallenge(challenge)).toBe(true);
    expect(challenge).toEqual({ mfaRequired: true, mfaToken: "m", methods: ["totp", "email"] });

    // Tried as a sign-in first: the challenge key is dropped with the other unknown keys.
    const both = LoginResponse.parse({ user, tokens, mfaRequired: true, mfaToken: "m", methods: [] });
    expect(isMfaChallenge(both)).toBe(false);
  });

  it.each([
    ["mfaRequired false", { mfaRequired: false, mfaToken: "m", methods: [] }],
    ["an unknown method", { mfaRequired: true, mfaToken: "m", methods: ["sms"] }],
    ["a sign-in with a broken user", { user: { ...user, id: "1" }, tokens }],
  ])("fails on %s", (_case, reply) => {
    expect(LoginResponse.safeParse(reply).success).toBe(false);
  });
});

describe("sign-in requests", () => {
  it("fills the last name and normalises the fields of a sign-up", () => {
    const parsed = SignupRequest.parse({ email: " Ada@Example.org", password: "p", username: "Ada", firstName: " Ada " });
    expect(parsed).toEqual({ email: "ada@example.org", password: "p", username: "ada", firstName: "Ada", lastName: "" });
  });

  it.each([
    ["1.2.3", true],
    ["1.2.3-beta.1", true],
    ["1.2.3+build.7", true],
    ["10.20.30", true],
    ["1.2", false],
    ["v1.2.3", false],
    ["1.2.3-", false],
  ])("reads the app version %j as valid: %s", (appVersion, valid) => {
    const result = DeviceInfo.safeParse({ ...device, appVersion });
    expect(result.success).toBe(valid);
    if (!valid) expect(result.error?.issues[0]?.message).toBe("Invalid version");
  });

  it.each([
    [CodeChallenge, "a".repeat(43), true, undefined],
    [CodeChallenge, "a".repeat(44), false, undefined],
    [CodeChallenge, "a+".repeat(21) + "a", false, "Invalid encoding"],
    [CodeVerifier, "a-._~".repeat(9), true, undefined],
    [CodeVerifier, "a".repeat(42), false, "Invalid code verifier"],
    [CodeVerifier, "a".repeat(129), false, "Invalid code verifier"],
    [OAuthState, "s".repeat(16), true, undefined],
    [OAuthState, "s".repeat(15), false, undefined],
    [OAuthState, "s=".repeat(10), false, "Invalid encoding"],
  ])("browser sign-in text %#", (schema: z.ZodType, value, valid, message) => {
    expect(schema.safeParse(value).success).toBe(valid);
    if (message) expect(firstIssue(schema, value)?.message).toBe(message);
  });
});

describe("two-factor records", () => {
  it.each([
    [{ method: "totp", code: "123456" }, "123456"],
    [{ method: "email", code: "654321" }, "654321"],
    [{ method: "recovery_code", code: " ABCD-EFGH " }, "abcd-efgh"],
  ])("verifies %j", (request, code) => {
    expect(MfaVerifyRequest.parse({ ...request, mfaToken: "m", device })).toMatchObject({ code, mfaToken: "m" });
  });

  it.each([
    [{ method: "totp", code: "abcd-efgh" }, "Enter the 6-digit code"],
    [{ method: "recovery_code", code: "123456" }, "Enter a recovery code like abcd-efgh"],
  ])("refuses the wrong kind of code in %j", (request, message) => {
    expect(firstIssue(MfaVerifyRequest, { ...request, mfaToken: "m", device })?.message).toBe(message);
  });

  it("takes either an authenticator code or a recovery code to turn two-factor off", () => {
    expect(MfaCodeRequest.parse({ code: "123456" }).code).toBe("123456");
    expect(MfaCodeRequest.parse({ code: "WXYZ-2345" }).code).toBe("wxyz-2345");
    expect(MfaCodeRequest.safeParse({ code: "12345" }).success).toBe(false);
  });

  it.each([
    [9, false],
    [10, true],
    [11, false],
  ])("reads %i recovery codes as valid: %s", (count, valid) => {
    const recoveryCodes = Array.from({ length: count }, (_, i) => `code-${i}`);
    expect(RecoveryCodesResponse.safeParse({ recoveryCodes }).success).toBe(valid);
  });
});

describe("account changes", () => {
  it.each([
    [UpdateMeRequest, {}, "Provide at least one field"],
    [UpdateMeRequest, { preferences: {} }, "Provide at least one field"],
    [UpdateMeRequest, { firstName: "  " }, "Enter your first name"],
    [UpdateMeRequest, { preferences: { theme: "sepia" } }, undefined],
    [UpdateMeRequest, { lastName: "" }, null],
    [UpdateMeRequest, { preferences: { theme: "dark" } }, null],
    [UpdateMeRequest, { username: "Ada.L" }, null],
    [DeleteAccountRequest, {}, "Provide your password or the code we emailed you"],
    [DeleteAccountRequest, { password: "" }, undefined],
    [DeleteAccountRequest, { code: "12" }, "Enter the 6-digit code"],
    [DeleteAccountRequest, { password: "secret" }, null],
    [DeleteAccountRequest, { code: "123456" }, null],
  ])("%#: %j", (schema: z.ZodType, request, message) => {
    const result = schema.safeParse(request);
    expect(result.success).toBe(message === null);
    if (message) expect(result.error?.issues[0]?.message).toBe(message);
  });
});

describe("passkeys", () => {
  it("accepts a passkey that was never used", () => {
    const passkey = { id: ID.device, name: "YubiKey", deviceType: "singleDevice", backedUp: false, createdAt: NOW };
    expect(PasskeyDto.parse({ ...passkey, lastUsedAt: null }).lastUsedAt).toBeNull();
    expect(PasskeyDto.safeParse(passkey).success).toBe(false);
  });

  it("passes WebAuthn options through unchecked", () => {
    const options = { challenge: "abc", allowCredentials: [{ id: "x", type: "public-key" }], timeout: 60000 };
    expect(PasskeyOptionsResponse.parse({ challengeId: ID.item, options }).options).toEqual(options);
    expect(PasskeyOptionsResponse.safeParse({ challengeId: ID.item, options: [] }).success).toBe(false);
  });
});

describe("displayName", () => {
  it.each([
    ["Ada", "Lovelace", "Ada Lovelace"],
    ["Ada", "", "Ada"],
    [" Ada ", " ", "Ada"],
  ])("of %j and %j is %j", (firstName, lastName, expected) => {
    expect(displayName({ firstName, lastName })).toBe(expected);
  });
});

describe("workspaces", () => {
  const workspace = {
    id: ID.workspace,
    name: envelope(),
    ownerId: ID.user,
    role: "owner",
    memberStatus: "active",
    currentKeyVersion: 1,
    itemSeq: 0,
    createdAt: NOW,
    updatedAt: NOW,
  };

  it("caps the sealed name of a listed workspace", () => {
    expect(WorkspaceDto.safeParse(workspace).success).toBe(true);
    const oversized = { ...workspace, name: envelope("A".repeat(ENVELOPE_DATA_MAX + 4)) };
    expect(WorkspaceDto.safeParse(oversized).success).toBe(false);
  });

  it.each([
    [{ keyVersion: 1, sealedKey: base64Of(80) }, true],
    [{ keyVersion: 2, sealedKey: base64Of(80) }, false],
    [{ keyVersion: 1, sealedKey: base64Of(79) }, false],
  ])("creates a workspace with the key grant %j: %s", (keyGrant, valid) => {
    const request = { id: ID.workspace, name: envelope("A".repeat(ENVELOPE_DATA_MAX + 4)), keyGrant };
    expect(CreateWorkspaceRequest.safeParse(request).success).toBe(valid);
  });
});

describe("invitations", () => {
  const inviteOf = (sealedName?: string) => ({ email: " Ben@Example.org ", role: "editor", ...(sealedName === undefined ? {} : { sealedName }) });

  it.each([
    ["no sealed name", undefined, true],
    ["a sealed name at the bound", "A".repeat(SEALED_INVITATION_NAME_MAX), true],
    ["a sealed name one block past the bound", "A".repeat(SEALED_INVITATION_NAME_MAX + 4), false],
    ["a sealed name that is not base64", "not base64!", false],
  ])("sends an invitation with %s", (_, sealedName, valid) => {
    expect(CreateInviteRequest.safeParse(inviteOf(sealedName)).success).toBe(valid);
  });

  it("hands the invitee's sealed name on unchecked, and reads an invitation without one", () => {
    const mine = { id: ID.item, workspaceId: ID.workspace, role: "viewer", invitedBy: { name: "Ada", email: "ada@example.org" }, createdAt: NOW, expiresAt: NOW };
    expect(MyInviteDto.parse(mine).sealedName).toBeUndefined();
    expect(MyInviteDto.parse({ ...mine, sealedName: "whatever the server says" }).sealedName).toBe("whatever the server says");
  });
});

describe("items", () => {
  it("reads a listed item without checking its sort key, but with the reply cap on its payload", () => {
    expect(WorkspaceItemDto.parse({ ...item, sortKey: "not a key!" }).sortKey).toBe("not a key!");
    expect(WorkspaceItemDto.parse({ ...item, payload: null }).payload).toBeNull();
    expect(WorkspaceItemDto.safeParse({ ...item, payload: envelope("A".repeat(ENVELOPE_DATA_MAX + 4)) }).success).toBe(false);
    expect(WorkspaceItemDto.safeParse({ ...item, updatedBy: "someone" }).success).toBe(false);
  });

  it.each([
    ["an upsert", upsert(), null],
    ["an upsert with a large payload", { ...upsert(), payload: envelope("A".repeat(ENVELOPE_DATA_MAX + 4)) }, null],
    ["a delete", { op: "delete", id: ID.item, baseVersion: 4 }, null],
    ["a delete with the position its device had pulled to", { op: "delete", id: ID.item, baseVersion: 4, seenSeq: 120 }, null],
    ["a delete with a negative pulled position", { op: "delete", id: ID.item, baseVersion: 4, seenSeq: -1 }, undefined],
    ["a delete with a fractional pulled position", { op: "delete", id: ID.item, baseVersion: 4, seenSeq: 1.5 }, undefined],
    ["an upsert with a bad sort key", { ...upsert(), sortKey: "a-0" }, "Invalid sort key"],
    ["an upsert with a 65-digit sort key", { ...upsert(), sortKey: "a".repeat(65) }, "Invalid sort key"],
    ["an upsert with a bad parent id", { ...upsert(), parentId: "root" }, "Invalid id"],
    ["an upsert without payload", { ...upsert(), payload: null }, undefined],
    ["a negative base version", { op: "delete", id: ID.item, baseVersion: -1 }, undefined],
    ["an unknown operation", { op: "move", id: ID.item, baseVersion: 0 }, undefined],
  ])("%s", (_case, op, message) => {
    const result = ItemOp.safeParse(op);
    expect(result.success).toBe(message === null);
    if (message) expect(result.error?.issues[0]?.message).toBe(message);
  });

  const distinctIds = (count: number) =>
    Array.from({ length: count }, (_, i) => upsert(`0190a6b2-7c3d-7e4f-8a5b-${i.toString(16).padStart(12, "0")}`));

  it.each([
    ["no operations", [], false],
    ["one operation", distinctIds(1), true],
    ["100 operations", distinctIds(100), true],
    ["101 operations", distinctIds(101), false],
  ])("a batch of %s valid: %s", (_case, ops, valid) => {
    expect(ItemBatchRequest.safeParse({ ops }).success).toBe(valid);
  });

  it("refuses two operations on one item in a batch", () => {
    const ops = [upsert(), { op: "delete", id: ID.item, baseVersion: 1 }];
    expect(firstIssue(ItemBatchRequest, { ops })).toMatchObject({ path: ["ops"], message: "Duplicate ids in batch" });
  });

  it.each([
    [{ status: "ok", id: ID.item, item }, true],
    [{ status: "conflict", id: ID.item, current: item }, true],
    [{ status: "error", id: ID.item, code: "FORBIDDEN", message: "No." }, true],
    [{ status: "ok", id: ID.item }, false],
    [{ status: "skipped", id: ID.item }, false],
  ])("reads the batch result %j: %s", (result, valid) => {
    expect(ItemOpResult.safeParse(result).success).toBe(valid);
  });

  it.each([
    [{}, { since: 0, limit: 500 }],
    [{ since: "12", limit: "100" }, { since: 12, limit: 100 }],
    [{ since: 7 }, { since: 7, limit: 500 }],
    [{ limit: "1000" }, { since: 0, limit: 1000 }],
    [{ since: "-1" }, null],
    [{ since: "abc" }, null],
    [{ since: "" }, null],
    [{ since: "1.5" }, null],
    [{ limit: "0" }, null],
    [{ limit: "1001" }, null],
  ])("reads the changes query %j", (query, expected) => {
    const result = ItemChangesQuery.safeParse(query);
    expect(result.success ? result.data : null).toEqual(expected);
  });
});
