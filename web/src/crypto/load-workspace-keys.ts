import type { WorkspaceKeysResponse } from "@velorn/shared";
import { userCache } from "../account/user-cache";
import { isPassingServerFault } from "../api/server-faults";
import { getServices } from "../api/services";
import { sharedKeyRing } from "./key-ring";
import { requireUnlocked } from "./unlocked-identity";
import { openWorkspaceKey } from "./workspace-keys";

async function sealedKeysOf(userId: string, workspaceId: string): Promise<WorkspaceKeysResponse> {
  try {
    const reply = await getServices().api.workspaceKeys.getMine(workspaceId);
    void userCache.saveWorkspaceKeys(userId, workspaceId, reply);
    return reply;
  } catch (error) {
    if (!isPassingServerFault(error)) throw error;
    const cached = await userCache.workspaceKeys(userId, workspaceId);
    if (!cached) throw error;
    return cached;
  }
}

/**
 * Opens the user's sealed copies of a workspace's keys into the shared ring, once per workspace and
 * session. A copy that does not open is left out, so that only that workspace's items fail later
 * instead of the whole list; while none is listed (the key is not granted yet) the ring stays empty
 * for the workspace and the next call asks again.
 */
export async function loadWorkspaceKeys(workspaceId: string): Promise<void> {
  if (sharedKeyRing.has(workspaceId)) return;
  const identity = requireUnlocked();
  const { keys } = await sealedKeysOf(identity.userId, workspaceId);
  for (const { keyVersion, sealedKey } of keys) {
    try {
      sharedKeyRing.set(workspaceId, keyVersion, openWorkspaceKey(sealedKey, identity.publicKey, identity.privateKey));
    } catch {
      // Skipped on purpose; see above.
    }
  }
}
