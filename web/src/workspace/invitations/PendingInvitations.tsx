import { thrownMessage } from "@velorn/shared";
import { useNavigate } from "react-router-dom";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { useInviteResponses, useMyInvites } from "../workspace-queries";
import { InvitationLabel } from "./InvitationLabel";
import "./pending-invitations.css";

/**
 * The user's invitations as a list to answer, for a screen with no workspace header to hold them:
 * a new user may have been invited before they had a workspace of their own. Asked again each time
 * the list appears or the window is returned to, so an invitation sent while the user was away shows
 * without waiting a minute.
 */
export function PendingInvitations() {
  const navigate = useNavigate();
  const toast = useToast();
  const invites = useMyInvites({ eager: true }).data ?? [];
  const { accept, decline } = useInviteResponses();
  const busy = accept.isPending || decline.isPending;
  if (invites.length === 0) return null;

  return (
    <section className="vn-pending-invitations" aria-label="Invitations" data-testid="pending-invitations">
      <h2 className="vn-pending-invitations__title">Invitations</h2>
      <ul className="vn-pending-invitations__list">
        {invites.map((invite) => (
          <li key={invite.id} className="vn-pending-invitations__row" data-testid={`invite-row-${invite.id}`}>
            <span className="vn-pending-invitations__label">
              <InvitationLabel invite={invite} />
            </span>
            <Button
              size="sm"
              variant="primary"
              disabled={busy}
              loading={accept.isPending && accept.variables?.id === invite.id}
              data-testid={`invite-accept-${invite.id}`}
              onClick={() =>
                accept.mutate(invite, {
                  onSuccess: (joined) => navigate(`/w/${joined.id}`, { replace: true }),
                  onError: (error) => toast(thrownMessage(error), "danger"),
                })
              }
            >
              Accept
            </Button>
            <Button
              size="sm"
              variant="ghost"
              disabled={busy}
              data-testid={`invite-decline-${invite.id}`}
              onClick={() => decline.mutate(invite.id, { onError: (error) => toast(thrownMessage(error), "danger") })}
            >
              Decline
            </Button>
          </li>
        ))}
      </ul>
    </section>
  );
}
