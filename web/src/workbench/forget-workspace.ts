import { sharedKeyRing } from "../crypto/key-ring";
import { openLocalStore } from "../platform/local-store";
import { disposeSyncEngine } from "../sync/sync-registry";

/** Drops what this device holds of a workspace the user can no longer open: its engine, keys and stored copy. */
export async function forgetWorkspaceLocally(userId: string, workspaceId: string): Promise<void> {
  disposeSyncEngine(workspaceId);
  sharedKeyRing.forget(workspaceId);
  await (await openLocalStore(userId)).forgetWorkspace(workspaceId);
}
