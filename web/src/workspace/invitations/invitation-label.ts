import type { MyInviteDto } from "@velorn/shared";

/** Who asked the user in, and as what: the line that stands for an invitation wherever it is listed. */
export function invitationLabel(invite: Pick<MyInviteDto, "invitedBy" | "role">): string {
  return `${invite.invitedBy.name || invite.invitedBy.email} invited you as ${invite.role.toLowerCase()}`;
}
