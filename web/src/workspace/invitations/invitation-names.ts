import type { CreateInviteRequest, InvitableRole, MyInviteDto, WorkspaceDto } from "@velorn/shared";
import { getServices } from "../../api/services";
import { userCache } from "../../api/user-cache";
import { openInvitationName, sealInvitationName } from "../../crypto/invitation-name";
import { confirmedKeyForEmail } from "../../crypto/member-key-pins";
import { memberKeyPinStore } from "../../crypto/pin-store";
import { isUnlocked, requireUnlocked } from "../../crypto/unlocked-identity";
import { openedWorkspaceName } from "../workspace-name";
import { invitedNameWarning } from "./invitation-label";

/** An invitation of the user's, with the workspace's name when the inviter could seal it for them. */
export interface ShownInvitation extends MyInviteDto {
  workspaceName: string | null;
}

/**
 * The invitation to send. The name goes with it only sealed to a key this device confirmed for that
 * address in one of the user's workspaces: the server may not learn it, and a key it merely lists (the
 * one the invitee will hand over on joining included) may be its own. Without one, no name is sent.
 */
export async function invitationFor(workspace: WorkspaceDto, workspaces: readonly WorkspaceDto[], email: string, role: InvitableRole): Promise<CreateInviteRequest> {
  const name = openedWorkspaceName(workspace);
  if (name === null) return { email, role };
  const { userId } = requireUnlocked();
  // A record this device cannot read only costs the name.
  const pins = await Promise.all(workspaces.map((each) => memberKeyPinStore.read(userId, each.id).catch(() => null)));
  const key = confirmedKeyForEmail(pins, email);
  if (key === null) return { email, role };
  try {
    return { email, role, sealedName: sealInvitationName(workspace.id, name, key) };
  } catch {
    return { email, role };
  }
}

const openedFor = (sealedName: string | undefined, workspaceId: string) => (isUnlocked() ? openInvitationName(sealedName, workspaceId, requireUnlocked()) : null);

/** The user's invitations, each with the name it carries opened. */
export async function myInvitations(): Promise<ShownInvitation[]> {
  const { invites } = await getServices().api.invites.listMine();
  return invites.map((invite) => ({ ...invite, workspaceName: openedFor(invite.sealedName, invite.workspaceId) }));
}

/**
 * Joins the invitation's workspace, keeping the name it carried for the wait until someone shares the
 * key: the server stops listing an invitation once it is accepted. Answers the name it kept, or null.
 */
export async function acceptInvitation(
  userId: string,
  invite: Pick<ShownInvitation, "id" | "workspaceId" | "sealedName" | "workspaceName">,
): Promise<{ joined: WorkspaceDto; invitedName: string | null }> {
  const joined = await getServices().api.invites.accept(invite.id);
  if (invite.sealedName !== undefined && invite.workspaceName !== null && joined.id === invite.workspaceId) {
    await userCache.saveInvitedName(userId, joined.id, invite.sealedName);
    return { joined, invitedName: invite.workspaceName };
  }
  return { joined, invitedName: null };
}

/** The name the accepted invitation to the workspace carried, or null. */
export async function invitedWorkspaceName(userId: string, workspaceId: string): Promise<string | null> {
  return openedFor((await userCache.invitedName(userId, workspaceId)) ?? undefined, workspaceId);
}

/**
 * Once the workspace's own name opens, the name its invitation gave is compared with it, once, and let
 * go: the warning to show when they differ, else null.
 */
export async function checkInvitedName(userId: string, workspace: Pick<WorkspaceDto, "id" | "name">): Promise<string | null> {
  const own = openedWorkspaceName(workspace);
  if (own === null) return null;
  const invited = await invitedWorkspaceName(userId, workspace.id);
  if (invited === null) return null;
  await userCache.forgetInvitedName(userId, workspace.id);
  return invitedNameWarning(invited, own);
}
