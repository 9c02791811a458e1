import { newEntityId, type WorkspaceDto } from "@velorn/shared";
import { userCache } from "../api/user-cache";
import { isApiError } from "../api/api-error";
import { getServices } from "../api/services";
import { FIRST_KEY_VERSION } from "../crypto/key-pins";
import { sharedKeyRing } from "../crypto/key-ring";
import { loadWorkspaceKeys, pinNewWorkspaceKey } from "../crypto/load-workspace-keys";
import { requireUnlocked } from "../crypto/unlocked-identity";
import { sealForSelf } from "../crypto/workspace-key-grants";
import { generateWorkspaceKey } from "../crypto/workspace-keys";
import { forgetWorkspaceLocally } from "./lost-access";
import { openedWorkspaceName, sealWorkspaceName } from "./workspace-name";

const isNetworkFailure = (error: unknown) => isApiError(error) && error.status === 0;

/**
 * The user's workspaces, from the server when it answers and from the device's copy when it cannot be
 * reached; every workspace's keys are opened before the list is handed out, so that names and items
 * open at once. One workspace whose keys fail to load only shows as encrypted.
 */
export async function fetchWorkspaces(userId: string): Promise<WorkspaceDto[]> {
  let workspaces: WorkspaceDto[];
  try {
    workspaces = (await getServices().api.workspaces.list()).workspaces;
    await userCache.saveWorkspaces(userId, workspaces);
  } catch (error) {
    const cached = isNetworkFailure(error) ? await userCache.workspaces(userId) : null;
    if (!cached) throw error;
    workspaces = cached;
  }
  await Promise.all(workspaces.map((workspace) => loadWorkspaceKeys(workspace.id, () => openedWorkspaceName(workspace)).catch(() => undefined)));
  return workspaces;
}

/** A new workspace under a fresh key, which the creator holds sealed to their own public key. */
export async function createWorkspace(name: string): Promise<WorkspaceDto> {
  const id = newEntityId();
  const key = generateWorkspaceKey();
  // Pinned before the server hears of it: no later offer, not even the first, can take its place.
  try {
    await pinNewWorkspaceKey(requireUnlocked().userId, id, key);
  } catch (error) {
    key.fill(0);
    throw error;
  }
  sharedKeyRing.set(id, FIRST_KEY_VERSION, key);
  let created: WorkspaceDto;
  try {
    created = await getServices().api.workspaces.create({
      id,
      name: sealWorkspaceName(id, name),
      keyGrant: { keyVersion: FIRST_KEY_VERSION, sealedKey: sealForSelf(key) },
    });
  } catch (error) {
    sharedKeyRing.forget(id);
    throw error;
  }
  return created;
}

export function renameWorkspace(id: string, name: string): Promise<WorkspaceDto> {
  return getServices().api.workspaces.update(id, { name: sealWorkspaceName(id, name) });
}

/** Leaves the workspace; this device then keeps nothing of it. */
export async function leaveWorkspace(userId: string, workspaceId: string): Promise<void> {
  await getServices().api.members.remove(workspaceId, userId);
  await forgetWorkspaceLocally(userId, workspaceId);
}

/** Deletes the workspace for everyone; this device then keeps nothing of it. */
export async function deleteWorkspace(userId: string, workspaceId: string): Promise<void> {
  await getServices().api.workspaces.delete(workspaceId);
  await forgetWorkspaceLocally(userId, workspaceId);
}
