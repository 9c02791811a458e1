import { CreateInviteRequest, InviteDto, InviteListResponse, MyInviteListResponse, WorkspaceDto, newEntityId } from "@velorn/shared";
import type { Caller } from "../auth/access";
import { displayNameOf } from "../auth/users";
import type { ServerContext } from "../context";
import { conflict, forbidden, notFound } from "../http/api-error";
import type { ApiRegistrar } from "../http/api-route";
import { isoTime } from "../util/clock";
import { findMember, mayAssign, requireManager, requireMembership, toWorkspaceDto } from "../workspaces/membership";
import { entityIdParam } from "./path-ids";

const INVITE_LIFETIME_MS = 7 * 24 * 60 * 60_000;

interface InviteRow {
  id: string;
  workspace_id: string;
  email: string;
  role: "admin" | "editor" | "viewer";
  inviter_name: string;
  inviter_email: string;
  status: "pending" | "accepted" | "declined" | "revoked";
  created_at: string;
  expires_at: string;
  sealed_name: string | null;
}

function toInviteDto(row: InviteRow) {
  return {
    id: row.id,
    workspaceId: row.workspace_id,
    email: row.email,
    role: row.role,
    invitedBy: { name: row.inviter_name, email: row.inviter_email },
    status: row.status,
    createdAt: row.created_at,
    expiresAt: row.expires_at,
  };
}

/** The same invitation as its addressee sees it, with the name sealed for them when there is one. */
function toMyInviteDto(row: InviteRow) {
  return {
    id: row.id,
    workspaceId: row.workspace_id,
    role: row.role,
    invitedBy: { name: row.inviter_name, email: row.inviter_email },
    createdAt: row.created_at,
    expiresAt: row.expires_at,
    ...(row.sealed_name === null ? {} : { sealedName: row.sealed_name }),
  };
}

export function registerInviteRoutes(api: ApiRegistrar, ctx: ServerContext): void {
  const nowIso = () => isoTime(ctx.clock());

  /** A pending, unexpired invitation addressed to the caller's verified address. */
  const myInvite = (caller: Caller, idText: string | undefined) => {
    const id = entityIdParam(idText, "This invitation doesn't exist any more.");
    const row = ctx.db
      .prepare("SELECT * FROM invites WHERE id = ? AND email = ? AND status = 'pending' AND expires_at > ?")
      .get(id, caller.user.email, nowIso()) as InviteRow | undefined;
    if (!row || caller.user.email_verified !== 1) throw notFound("This invitation doesn't exist any more.");
    return row;
  };

  api.route("GET", "/v1/workspaces/:id/invites", {
    reply: InviteListResponse,
    handle({ caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      requireManager(membership);
      const rows = ctx.db
        .prepare("SELECT * FROM invites WHERE workspace_id = ? AND status = 'pending' AND expires_at > ? ORDER BY created_at")
        .all(membership.workspace.id, nowIso()) as InviteRow[];
      return { invites: rows.map(toInviteDto) };
    },
  });

  api.route("POST", "/v1/workspaces/:id/invites", {
    body: CreateInviteRequest,
    reply: InviteDto,
    handle({ body, caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      requireManager(membership);
      if (!mayAssign(membership.member.role, body.role)) throw forbidden("You can't invite people with that role.");
      const workspaceId = membership.workspace.id;
      const member = ctx.db
        .prepare("SELECT 1 FROM workspace_members m JOIN users u ON u.id = m.user_id WHERE m.workspace_id = ? AND u.email = ?")
        .get(workspaceId, body.email);
      if (member) throw conflict("CONFLICT", "That person is already a member of this workspace.");
      const invited = ctx.db
        .prepare("SELECT 1 FROM invites WHERE workspace_id = ? AND email = ? AND status = 'pending' AND expires_at > ?")
        .get(workspaceId, body.email, nowIso());
      if (invited) throw conflict("CONFLICT", "That address is already invited.");
      const id = newEntityId(ctx.clock());
      ctx.db
        .prepare(
          `INSERT INTO invites (id, workspace_id, email, role, inviter_name, inviter_email, status, created_at, expires_at, sealed_name)
           VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?)`,
        )
        .run(
          id,
          workspaceId,
          body.email,
          body.role,
          displayNameOf(caller.user),
          caller.user.email,
          nowIso(),
          isoTime(ctx.clock() + INVITE_LIFETIME_MS),
          body.sealedName ?? null,
        );
      return toInviteDto(ctx.db.prepare("SELECT * FROM invites WHERE id = ?").get(id) as InviteRow);
    },
  });

  api.route("DELETE", "/v1/workspaces/:id/invites/:inviteId", {
    handle({ caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      requireManager(membership);
      const id = entityIdParam(params.inviteId, "This invitation doesn't exist any more.");
      const revoked = ctx.db
        .prepare("UPDATE invites SET status = 'revoked' WHERE id = ? AND workspace_id = ? AND status = 'pending'")
        .run(id, membership.workspace.id);
      if (revoked.changes === 0) throw notFound("This invitation doesn't exist any more.");
    },
  });

  api.route("GET", "/v1/invites", {
    reply: MyInviteListResponse,
    handle({ caller }) {
      if (caller.user.email_verified !== 1) return { invites: [] };
      const rows = ctx.db
        .prepare("SELECT * FROM invites WHERE email = ? AND status = 'pending' AND expires_at > ? ORDER BY created_at")
        .all(caller.user.email, nowIso()) as InviteRow[];
      return { invites: rows.map(toMyInviteDto) };
    },
  });

  api.route("POST", "/v1/invites/:id/accept", {
    reply: WorkspaceDto,
    handle({ caller, params }) {
      const invite = myInvite(caller, params.id);
      if (findMember(ctx, invite.workspace_id, caller.user.id)) throw conflict("CONFLICT", "You are already a member of this workspace.");
      ctx.db.transaction(() => {
        ctx.db
          .prepare("INSERT INTO workspace_members (workspace_id, user_id, role, status, joined_at) VALUES (?, ?, ?, 'pending_key', ?)")
          .run(invite.workspace_id, caller.user.id, invite.role, nowIso());
        ctx.db.prepare("UPDATE invites SET status = 'accepted' WHERE id = ?").run(invite.id);
      })();
      return toWorkspaceDto(requireMembership(ctx, invite.workspace_id, caller.user.id));
    },
  });

  api.route("POST", "/v1/invites/:id/decline", {
    handle({ caller, params }) {
      const invite = myInvite(caller, params.id);
      ctx.db.prepare("UPDATE invites SET status = 'declined' WHERE id = ?").run(invite.id);
    },
  });
}
