import type { MemberDto } from "@velorn/shared";
import { getServices } from "../api/services";
import { keyedTurns } from "../platform/keyed-turns";
import { sharedKeyRing } from "../crypto/key-ring";
import { loadWorkspaceKeys } from "../crypto/load-workspace-keys";
import { confirmMemberKey, reviewMemberKeys, type MemberKeyPins, type ReviewedMember } from "../crypto/member-key-pins";
import { memberKeyPinStore } from "../crypto/pin-store";
import { requireUnlocked } from "../crypto/unlocked-identity";
import { prepareKeyGrants, type SkippedMember } from "../crypto/workspace-key-grants";

export const GRANT_POLL_MS = 60_000;

export interface KeyGrantOutcome {
  /** Members who now hold the current key. */
  granted: number;
  /** Members whose public key could not be sealed to, each with the reason; the others were still granted. */
  skipped: SkippedMember[];
}

export const sharedAccessMessage = (granted: number) => `Shared access with ${granted} new member${granted === 1 ? "" : "s"}`;

/** The header's call to confirm the members who wait for the key. */
export const waitingForAccessMessage = (waiting: number) => (waiting === 1 ? "1 person is waiting for access" : `${waiting} people are waiting for access`);

export interface KeyGrantRound extends KeyGrantOutcome {
  /** The workspace's members as listed, each with what this device knows of their key. */
  members: ReviewedMember[];
}

// Pins change by read, change and write; one change at a time per workspace, so none is lost. A pin
// record that cannot be read fails the change instead of starting a new record over the old one.
const pinUpdateTurns = keyedTurns<string>();

function updateMemberPins<T>(userId: string, workspaceId: string, change: (pins: MemberKeyPins | null) => { result: T; next: MemberKeyPins | null }): Promise<T> {
  return pinUpdateTurns(`${userId}:${workspaceId}`, async () => {
    const { result, next } = change(await memberKeyPinStore.read(userId, workspaceId));
    if (next) await memberKeyPinStore.write(userId, workspaceId, next);
    return result;
  });
}

/** The members as the server lists them, checked against the public keys this device pinned. */
export async function reviewedMembers(userId: string, workspaceId: string): Promise<ReviewedMember[]> {
  const { members } = await getServices().api.members.list(workspaceId);
  return updateMemberPins(userId, workspaceId, (pins) => {
    const review = reviewMemberKeys(pins, members);
    return { result: review.members, next: review.next };
  });
}

async function grantCurrentKey(workspaceId: string, members: readonly MemberDto[]): Promise<KeyGrantOutcome> {
  if (members.length === 0) return { granted: 0, skipped: [] };
  const { api } = getServices();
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

/**
 * The minute's check. The server decides who is listed and with which public key, so a member is
 * sealed to only after an owner or admin confirmed them on this device, and only while the server
 * still lists the key that was confirmed: anyone else waits in the Members tab for a confirmation.
 * The grants go out in requests of at most 50, one after another.
 */
export async function grantPendingMembers(workspaceId: string): Promise<KeyGrantRound> {
  const members = await reviewedMembers(requireUnlocked().userId, workspaceId);
  const confirmed = members.filter((member) => member.status === "pending_key" && member.publicKey !== null && member.confirmed);
  return { members, ...(await grantCurrentKey(workspaceId, confirmed)) };
}

/** Confirms the public key of a member as shown in the Members tab, for the next grants and key checks. */
export function confirmMember(workspaceId: string, member: Pick<MemberDto, "userId" | "publicKey" | "email">): Promise<void> {
  return updateMemberPins(requireUnlocked().userId, workspaceId, (pins) => ({ result: undefined, next: confirmMemberKey(pins, member) }));
}

/** An owner or admin confirmed a waiting member: the key is sealed to the public key they were shown. */
export async function grantAccess(workspaceId: string, member: MemberDto): Promise<KeyGrantOutcome> {
  await confirmMember(workspaceId, member);
  return grantCurrentKey(workspaceId, [member]);
}
