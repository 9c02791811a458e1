import type { MemberDto } from "@velorn/shared";
import { ROLE_RANK } from "./roles";

/** The name a member goes by in lists and messages: their name, or their e-mail without one. */
export const memberDisplayName = (member: Pick<MemberDto, "name" | "email">): string => member.name.trim() || member.email;

/** Up to two letters for the avatar: the first of the first two words of the name, else the e-mail's first. */
export function memberInitials(member: Pick<MemberDto, "name" | "email">): string {
  const words = member.name.trim().split(/\s+/).filter(Boolean);
  const letters = words.length > 0 ? words.slice(0, 2).map((word) => [...word][0]) : [[...member.email][0] ?? "?"];
  return letters.join("").toLocaleUpperCase();
}

/** Owners first, then admins, editors and viewers; within a role by name in the user's locale. */
export function sortMembers<M extends Pick<MemberDto, "role" | "name" | "email">>(members: readonly M[]): M[] {
  return [...members].sort(
    (a, b) => ROLE_RANK[b.role] - ROLE_RANK[a.role] || memberDisplayName(a).localeCompare(memberDisplayName(b)),
  );
}
