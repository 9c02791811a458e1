import type { InvitableRole, MemberDto, WorkspaceRole } from "@velorn/shared";

export const ROLE_LABELS: Record<WorkspaceRole, string> = { owner: "Owner", admin: "Admin", editor: "Editor", viewer: "Viewer" };

export const ROLE_RANK: Record<WorkspaceRole, number> = { viewer: 0, editor: 1, admin: 2, owner: 3 };

const INVITABLE_ROLES: readonly InvitableRole[] = ["admin", "editor", "viewer"];

/** Creating, changing, moving and deleting items. */
export const canEditItems = (role: WorkspaceRole): boolean => role !== "viewer";

/** Renaming, the Invites tab, inviting people and granting the key. */
export const canManageWorkspace = (role: WorkspaceRole): boolean => role === "owner" || role === "admin";

export const canDeleteWorkspace = (role: WorkspaceRole): boolean => role === "owner";

export const canLeave = (role: WorkspaceRole): boolean => role !== "owner";

/** Whether a user of `role` may change the role of, or remove, a member of `memberRole`. */
export function canManageMember(role: WorkspaceRole, memberRole: WorkspaceRole): boolean {
  if (role === "owner") return memberRole !== "owner";
  if (role === "admin") return memberRole === "editor" || memberRole === "viewer";
  return false;
}

/** The roles a user of `role` may give, highest first: exactly those of the members they may manage. */
export function assignableRoles(role: WorkspaceRole): InvitableRole[] {
  return INVITABLE_ROLES.filter((candidate) => canManageMember(role, candidate));
}

/** Ownership goes from the owner to an admin who already holds the key. */
export const canTransferTo = (role: WorkspaceRole, member: Pick<MemberDto, "role" | "status">): boolean =>
  role === "owner" && member.role === "admin" && member.status === "active";
