import type { ShownInvitation } from "./invitation-names";

/** Who asked the user in, to which workspace when the invitation could name it, and as what. */
export function invitationLabel(invite: Pick<ShownInvitation, "invitedBy" | "role" | "workspaceName">): string {
  const who = invite.invitedBy.name || invite.invitedBy.email;
  const role = invite.role.toLowerCase();
  return invite.workspaceName === null ? `${who} invited you as ${role}` : `${who} invited you to “${invite.workspaceName}” as ${role}`;
}

/** Under an invitation that names no workspace: its name is sealed, and opens with the key. */
export const UNNAMED_INVITATION_HINT = "The workspace's name shows once you're given access.";
