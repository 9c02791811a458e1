import type { MemberDto } from "@velorn/shared";
import { z } from "zod";

/**
 * Per member of one workspace, the public key this device first saw for them, and whether an owner
 * or admin on this device confirmed that key (after comparing its safety code) to be granted to. A
 * confirmed key keeps the e-mail address the member was listed under when it was confirmed, so that
 * an invitation to that address can be sealed to the key (pins confirmed before that have none).
 */
export const MemberKeyPins = z.record(z.string(), z.object({ publicKey: z.string(), confirmed: z.boolean(), email: z.string().optional() }));
export type MemberKeyPins = z.infer<typeof MemberKeyPins>;

export interface ReviewedMember extends MemberDto {
  /** The server now lists another public key than the one this device pinned for the member. */
  keyChanged: boolean;
  /** The member's listed key is the one confirmed on this device. */
  confirmed: boolean;
}

/** A member who waits for the key and may get it only once someone on this device confirms them. */
export function needsConfirmation(member: ReviewedMember): boolean {
  return member.status === "pending_key" && member.publicKey !== null && !member.confirmed;
}

/**
 * Compares the listed public keys with the pinned ones, pinning (unconfirmed) the key of a member
 * seen for the first time. A changed key keeps the old pin, so that the member stays marked until
 * someone confirms the new key.
 */
export function reviewMemberKeys(pins: MemberKeyPins | null, members: readonly MemberDto[]): { members: ReviewedMember[]; next: MemberKeyPins | null } {
  const next: MemberKeyPins = { ...(pins ?? {}) };
  let changed = false;
  const reviewed = members.map((member): ReviewedMember => {
    if (member.publicKey === null) return { ...member, keyChanged: false, confirmed: false };
    const pin = next[member.userId];
    if (!pin) {
      next[member.userId] = { publicKey: member.publicKey, confirmed: false };
      changed = true;
      return { ...member, keyChanged: false, confirmed: false };
    }
    const keyChanged = pin.publicKey !== member.publicKey;
    return { ...member, keyChanged, confirmed: pin.confirmed && !keyChanged };
  });
  return { members: reviewed, next: changed ? next : null };
}

/** The pins once `member`'s listed key is confirmed. */
export function confirmMemberKey(pins: MemberKeyPins | null, member: Pick<MemberDto, "userId" | "publicKey" | "email">): MemberKeyPins {
  if (member.publicKey === null) throw new Error("This member has no encryption key yet");
  return { ...(pins ?? {}), [member.userId]: { publicKey: member.publicKey, confirmed: true, email: member.email.toLowerCase() } };
}

/**
 * The key confirmed in these pins for the person at `email`, or null. Two confirmed keys for one
 * address (the person made new keys, or the server listed someone else under it) leave none.
 */
export function confirmedKeyForEmail(pinsOfEachWorkspace: readonly (MemberKeyPins | null)[], email: string): string | null {
  const address = email.trim().toLowerCase();
  const keys = new Set<string>();
  for (const pins of pinsOfEachWorkspace) {
    for (const pin of Object.values(pins ?? {})) if (pin.confirmed && pin.email === address) keys.add(pin.publicKey);
  }
  return keys.size === 1 ? [...keys][0]! : null;
}
