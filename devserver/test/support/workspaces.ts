import { newEntityId } from "@velorn/shared";
import { fakeEnvelope, fakeKeyRecord, fakeSealedKey, type TestAccount } from "./accounts";
import { call } from "./http";

export async function createWorkspace(origin: string, owner: TestAccount, name: object = fakeEnvelope()): Promise<string> {
  const id = newEntityId();
  const reply = await call(origin, "POST", "/v1/workspaces", {
    token: owner.accessToken,
    body: { id, name, keyGrant: { keyVersion: 1, sealedKey: fakeSealedKey() } },
  });
  if (reply.status !== 200) throw new Error(`workspace creation failed: ${JSON.stringify(reply.body)}`);
  return id;
}

export function upsert(type: string, parentId: string | null, baseVersion = 0, id = newEntityId(), payload = fakeEnvelope()) {
  return { op: "upsert", id, type, parentId, sortKey: "a0", payload, baseVersion };
}

export function remove(id: string, baseVersion: number) {
  return { op: "delete", id, baseVersion };
}

export async function sendBatch(origin: string, account: TestAccount, workspaceId: string, ops: object[]) {
  return call(origin, "POST", `/v1/workspaces/${workspaceId}/items/batch`, { token: account.accessToken, body: { ops } });
}

/** Invites `guest` with `role`, lets them accept and set up keys, and gives them the workspace key. */
export async function joinWorkspace(origin: string, owner: TestAccount, workspaceId: string, guest: TestAccount, role: string): Promise<void> {
  const as = (account: TestAccount) => (path: string, body?: unknown) => call(origin, "POST", path, { token: account.accessToken, body });
  const invite = await as(owner)(`/v1/workspaces/${workspaceId}/invites`, { email: guest.email, role });
  if (invite.status !== 200) throw new Error(`the invitation failed: ${JSON.stringify(invite.body)}`);
  const accepted = await as(guest)(`/v1/invites/${invite.body.id}/accept`);
  if (accepted.status !== 200) throw new Error(`the acceptance failed: ${JSON.stringify(accepted.body)}`);
  await as(guest)("/v1/keys/me", fakeKeyRecord());
  const grant = await as(owner)(`/v1/workspaces/${workspaceId}/keys`, { grants: [{ userId: guest.userId, keyVersion: 1, sealedKey: fakeSealedKey() }] });
  if (grant.status !== 204) throw new Error(`the key grant failed: ${JSON.stringify(grant.body)}`);
}
