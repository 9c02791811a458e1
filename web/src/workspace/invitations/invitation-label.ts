import type { ShownInvitation } from "./invitation-names";

/**
 * A workspace's name as an invitation gave it, said to be that: anyone who knows the invitee's public
 * key can seal a name for them, so it is the invitation's word until the workspace's own name opens.
 */
export const invitationCalls = (name: string) => `the workspace the invitation calls “${name}”`;

/** Who asked the user in, to which workspace when the invitation could name it, and as what. */
export function invitationLabel(invite: Pick<ShownInvitation, "invitedBy" | "role" | "workspaceName">): string {
  const who = invite.invitedBy.name || invite.invitedBy.email;
  const role = invite.role.toLowerCase();
  return invite.workspaceName === null ? `${who} invited you as ${role}` : `${who} invited you as ${role} to ${invitationCalls(invite.workspaceName)}`;
}

/** What the user is told once the workspace's own name opens: null when it is the name the invitation gave. */
export function invitedNameWarning(invited: string, own: string): string | null {
  return invited === own
    ? null
    : `The invitation called this workspace “${invited}”, but its own name is “${own}”: the invitation may not have come from its members.`;
}

/** Under an invitation that names no workspace: its name is sealed, and opens with the key. */
export const UNNAMED_INVITATION_HINT = "The workspace's name shows once you're given access.";
