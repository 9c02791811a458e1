import { getServices } from "../api/services";
import { sharedKeyRing } from "../crypto/key-ring";
import { loadWorkspaceKeys } from "../crypto/load-workspace-keys";
import { prepareKeyGrants, type SkippedMember } from "../crypto/workspace-key-grants";

export const GRANT_POLL_MS = 60_000;

export interface KeyGrantOutcome {
  /** Members who now hold the current key. */
  granted: number;
  /** Members whose public key could not be sealed to, each with the reason; the others were still granted. */
  skipped: SkippedMember[];
}

/**
 * Shares the workspace's current key with every member who joined and still waits for it. Only
 * waiting members are sealed to, so a member's key is never offered again; the grants go out in
 * requests of at most 50, one after another.
 */
export async function grantPendingMembers(workspaceId: string): Promise<KeyGrantOutcome> {
  const { api } = getServices();
  const { members } = await api.members.list(workspaceId);
  if (!members.some((member) => member.status === "pending_key" && member.publicKey)) return { granted: 0, skipped: [] };
  await loadWorkspaceKeys(workspaceId);
  const { requests, skipped } = prepareKeyGrants(workspaceId, members, sharedKeyRing);
  for (const { userId, error } of skipped) console.error(`Can't share the workspace key with member ${userId}: ${error.message}`);
  let granted = 0;
  for (const request of requests) {
    await api.workspaceKeys.grant(workspaceId, request);
    granted += request.grants.length;
  }
  return { granted, skipped };
}
