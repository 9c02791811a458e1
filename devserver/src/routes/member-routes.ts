import { MemberDto, MemberListResponse, UpdateMemberRoleRequest } from "@velorn/shared";
import { displayNameOf } from "../auth/users";
import type { ServerContext } from "../context";
import { forbidden, notFound } from "../http/api-error";
import type { ApiRegistrar } from "../http/api-route";
import { ROLE_RANK, mayAssign, mayManage, requireActive, requireMembership, type MemberRow } from "../workspaces/membership";
import { entityIdParam } from "./path-ids";

interface MemberView extends MemberRow {
  email: string;
  first_name: string;
  last_name: string;
  public_key: string | null;
}

const MEMBER_VIEW = `SELECT m.*, u.email, u.first_name, u.last_name, k.public_key FROM workspace_members m
  JOIN users u ON u.id = m.user_id LEFT JOIN user_keys k ON k.user_id = m.user_id`;

function toMemberDto(row: MemberView) {
  return {
    userId: row.user_id,
    email: row.email,
    name: displayNameOf(row),
    role: row.role,
    status: row.status,
    joinedAt: row.joined_at,
    publicKey: row.public_key,
  };
}

export function registerMemberRoutes(api: ApiRegistrar, ctx: ServerContext): void {
  const memberView = (workspaceId: string, userId: string) =>
    ctx.db.prepare(`${MEMBER_VIEW} WHERE m.workspace_id = ? AND m.user_id = ?`).get(workspaceId, userId) as MemberView | undefined;

  const targetOf = (workspaceId: string, userIdText: string | undefined) => {
    const target = memberView(workspaceId, entityIdParam(userIdText, "That person is not a member of this workspace."));
    if (!target) throw notFound("That person is not a member of this workspace.");
    return target;
  };

  api.route("GET", "/v1/workspaces/:id/members", {
    reply: MemberListResponse,
    handle({ caller, params }) {
      const { workspace } = requireMembership(ctx, params.id, caller.user.id);
      const rows = ctx.db.prepare(`${MEMBER_VIEW} WHERE m.workspace_id = ? ORDER BY m.joined_at, m.user_id`).all(workspace.id) as MemberView[];
      return { members: rows.sort((a, b) => ROLE_RANK[b.role] - ROLE_RANK[a.role]).map(toMemberDto) };
    },
  });

  api.route("PATCH", "/v1/workspaces/:id/members/:userId", {
    body: UpdateMemberRoleRequest,
    reply: MemberDto,
    handle({ body, caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      requireActive(membership);
      const { workspace, member } = membership;
      const target = targetOf(workspace.id, params.userId);
      if (target.user_id === caller.user.id || !mayManage(member.role, target.role) || !mayAssign(member.role, body.role)) {
        throw forbidden("You can't give this member that role.");
      }
      ctx.db.prepare("UPDATE workspace_members SET role = ? WHERE workspace_id = ? AND user_id = ?").run(body.role, workspace.id, target.user_id);
      return toMemberDto(memberView(workspace.id, target.user_id)!);
    },
  });

  api.route("DELETE", "/v1/workspaces/:id/members/:userId", {
    handle({ caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      const { workspace, member } = membership;
      const target = targetOf(workspace.id, params.userId);
      const leaving = target.user_id === caller.user.id;
      if (!leaving) requireActive(membership);
      if (leaving ? member.role === "owner" : !mayManage(member.role, target.role)) {
        throw forbidden(leaving ? "The owner can't leave the workspace. Transfer ownership first." : "You can't remove this member.");
      }
      ctx.db.transaction(() => {
        ctx.db.prepare("DELETE FROM workspace_members WHERE workspace_id = ? AND user_id = ?").run(workspace.id, target.user_id);
        ctx.db.prepare("DELETE FROM workspace_keys WHERE workspace_id = ? AND user_id = ?").run(workspace.id, target.user_id);
        ctx.db.prepare("DELETE FROM favourites WHERE workspace_id = ? AND user_id = ?").run(workspace.id, target.user_id);
      })();
    },
  });
}
