import { invitationLabel, UNNAMED_INVITATION_HINT } from "./invitation-label";
import type { ShownInvitation } from "./invitation-names";
import "./pending-invitations.css";

/** The line that stands for an invitation wherever it is listed, with why it names no workspace when it cannot. */
export function InvitationLabel({ invite }: { invite: Pick<ShownInvitation, "invitedBy" | "role" | "workspaceName"> }) {
  return (
    <span className="vn-invitation-label">
      <span className="vn-invitation-label__text">{invitationLabel(invite)}</span>
      {invite.workspaceName === null && <span className="vn-invitation-label__hint">{UNNAMED_INVITATION_HINT}</span>}
    </span>
  );
}
