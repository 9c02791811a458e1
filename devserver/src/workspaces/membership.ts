import type { ServerContext } from "../context";
import { forbidden, notFound } from "../http/api-error";
import { entityIdParam } from "../routes/path-ids";

export type WorkspaceRole = "viewer" | "editor" | "admin" | "owner";
export type MemberStatus = "active" | "pending_key";

export const ROLE_RANK: Record<WorkspaceRole, number> = { viewer: 0, editor: 1, admin: 2, owner: 3 };

export interface WorkspaceRow {
  id: string;
  name_json: string;
  owner_id: string;
  current_key_version: number;
  item_seq: number;
  created_at: string;
  updated_at: string;
}

export interface MemberRow {
  workspace_id: string;
  user_id: string;
  role: WorkspaceRole;
  status: MemberStatus;
  joined_at: string;
}

export interface Membership {
  workspace: WorkspaceRow;
  member: MemberRow;
}

const WORKSPACE_GONE = "This workspace doesn't exist or you no longer have access to it.";

const workspaceNotFound = () => notFound(WORKSPACE_GONE, "WORKSPACE_NOT_FOUND");

/** The caller's membership of the workspace named in the path; outsiders learn nothing about it. */
export function requireMembership(ctx: ServerContext, workspaceIdText: string | undefined, userId: string): Membership {
  const workspaceId = entityIdParam(workspaceIdText, WORKSPACE_GONE, "WORKSPACE_NOT_FOUND");
  const workspace = ctx.db.prepare("SELECT * FROM workspaces WHERE id = ?").get(workspaceId) as WorkspaceRow | undefined;
  const member = findMember(ctx, workspaceId, userId);
  if (!workspace || !member) throw workspaceNotFound();
  return { workspace, member };
}

export function findMember(ctx: ServerContext, workspaceId: string, userId: string): MemberRow | undefined {
  return ctx.db.prepare("SELECT * FROM workspace_members WHERE workspace_id = ? AND user_id = ?").get(workspaceId, userId) as
    | MemberRow
    | undefined;
}

/**
 * A member who joined but has not been given the workspace key yet acts with no role until a key holder's app
 * lets them in: whatever needs a role waits for that; reading the workspace and leaving it do not.
 */
export function requireActive(membership: Membership): void {
  if (membership.member.status !== "active") throw forbidden("You don't have this workspace's key yet.");
}

/** Owners and admins manage a workspace: its name, its invitations and its key grants. */
export function requireManager(membership: Membership): void {
  requireActive(membership);
  if (ROLE_RANK[membership.member.role] < ROLE_RANK.admin) {
    throw forbidden("Only the workspace's owner and admins can do that.");
  }
}

export function requireOwner(membership: Membership): void {
  requireActive(membership);
  if (membership.member.role !== "owner") throw forbidden("Only the workspace's owner can do that.");
}

/** Roles a manager may give: the owner any but owner, an admin only those below admin. */
export function mayAssign(manager: WorkspaceRole, role: WorkspaceRole): boolean {
  if (role === "owner") return false;
  if (manager === "owner") return true;
  return manager === "admin" && ROLE_RANK[role] < ROLE_RANK.admin;
}

/** Whether a manager may change or remove a member of the given role. */
export function mayManage(manager: WorkspaceRole, target: WorkspaceRole): boolean {
  if (target === "owner") return false;
  return manager === "owner" || (manager === "admin" && ROLE_RANK[target] < ROLE_RANK.admin);
}

export function toWorkspaceDto({ workspace, member }: Membership) {
  return {
    id: workspace.id,
    name: JSON.parse(workspace.name_json),
    ownerId: workspace.owner_id,
    role: member.role,
    memberStatus: member.status,
    currentKeyVersion: workspace.current_key_version,
    itemSeq: workspace.item_seq,
    createdAt: workspace.created_at,
    updatedAt: workspace.updated_at,
  };
}
