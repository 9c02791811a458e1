import { KeyMaterialError, type GrantKeysRequest, type MemberDto } from "@velorn/shared";
import type { WorkspaceKeyRing } from "./key-ring";
import { requireUnlocked } from "./unlocked-identity";
import { sealWorkspaceKey } from "./workspace-keys";

export const GRANTS_PER_REQUEST = 50;

export type KeyGrant = GrantKeysRequest["grants"][number];

/** The workspace key sealed to the unlocked user's own public key. */
export function sealForSelf(key: Uint8Array): string {
  return sealWorkspaceKey(key, requireUnlocked().publicKey);
}

export interface SkippedMember {
  userId: string;
  error: KeyMaterialError;
}

export interface PreparedGrants {
  /** Each list fits one grant request. */
  requests: GrantKeysRequest[];
  /** Members whose public key could not be sealed to; everyone else still gets the key. */
  skipped: SkippedMember[];
}

/**
 * Seals the workspace's current key to every member who joined and waits for it. One member's
 * unusable public key must not keep the key from the others, so that member is set aside with the
 * reason and the rest are granted.
 */
export function prepareKeyGrants(
  workspaceId: string,
  members: readonly Pick<MemberDto, "userId" | "status" | "publicKey">[],
  keyRing: WorkspaceKeyRing,
): PreparedGrants {
  const current = keyRing.current(workspaceId);
  if (!current) return { requests: [], skipped: [] };
  const grants: KeyGrant[] = [];
  const skipped: SkippedMember[] = [];
  for (const member of members) {
    if (member.status !== "pending_key" || !member.publicKey) continue;
    try {
      grants.push({ userId: member.userId, keyVersion: current.keyVersion, sealedKey: sealWorkspaceKey(current.key, member.publicKey) });
    } catch (error) {
      if (!(error instanceof KeyMaterialError)) throw error;
      skipped.push({ userId: member.userId, error });
    }
  }
  const requests: GrantKeysRequest[] = [];
  for (let start = 0; start < grants.length; start += GRANTS_PER_REQUEST) {
    requests.push({ grants: grants.slice(start, start + GRANTS_PER_REQUEST) });
  }
  return { requests, skipped };
}
