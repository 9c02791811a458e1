import type { WorkspaceDto } from "@velorn/shared";
import { UserPlus } from "lucide-react";
import { useState } from "react";
import { authErrorMessage } from "../../account/auth-error-message";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { Spinner } from "../../design/Spinner";
import { useToast } from "../../design/Toast";
import { InviteDialog } from "../dialogs/InviteDialog";
import { memberDisplayName } from "../member-display";
import { ROLE_LABELS } from "../roles";
import { useMemberMutations, useWorkspaceInvites } from "../workspace-queries";

export function WorkspaceInvitesTab({ workspace }: { workspace: WorkspaceDto }) {
  const toast = useToast();
  const invites = useWorkspaceInvites(workspace.id);
  const { revoke } = useMemberMutations(workspace.id);
  const [inviting, setInviting] = useState(false);
  const [revoking, setRevoking] = useState<string | null>(null);

  const revokeInvite = async (inviteId: string) => {
    setRevoking(inviteId);
    try {
      await revoke.mutateAsync(inviteId);
    } catch (error) {
      toast(authErrorMessage(error), "danger");
    } finally {
      setRevoking(null);
    }
  };

  return (
    <div className="vn-workspace-settings__sections">
      <div>
        <Button variant="secondary" leftIcon={<UserPlus size={14} aria-hidden="true" />} onClick={() => setInviting(true)} data-testid="invites-invite">
          Invite people
        </Button>
      </div>
      {invites.isPending && <Spinner />}
      {invites.isError && <Banner tone="danger">{authErrorMessage(invites.error)}</Banner>}
      {invites.data?.length === 0 && <p className="vn-workspace-settings__text">No pending invites.</p>}
      {invites.data && invites.data.length > 0 && (
        <ul className="vn-workspace-settings__rows" data-testid="invites-list">
          {invites.data.map((invite) => (
            <li key={invite.id} className="vn-workspace-settings__row" data-testid="invite-row">
              <div className="vn-workspace-settings__who">
                <span className="vn-workspace-settings__primary">{invite.email}</span>
                <span className="vn-workspace-settings__secondary">
                  Invited by {memberDisplayName(invite.invitedBy)} · expires {new Date(invite.expiresAt).toLocaleDateString()}
                </span>
              </div>
              <span className="vn-workspace-settings__role">{ROLE_LABELS[invite.role]}</span>
              <Button variant="ghost" size="sm" loading={revoking === invite.id} onClick={() => void revokeInvite(invite.id)} data-testid="invite-revoke">
                Revoke
              </Button>
            </li>
          ))}
        </ul>
      )}
      <InviteDialog open={inviting} onOpenChange={setInviting} workspaceId={workspace.id} role={workspace.role} />
    </div>
  );
}
