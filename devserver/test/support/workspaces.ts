import { newEntityId } from "@velorn/shared";
import { fakeEnvelope, fakeSealedKey, type TestAccount } from "./accounts";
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
