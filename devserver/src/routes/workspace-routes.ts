import {
  CreateWorkspaceRequest,
  ENVELOPE_DATA_MAX,
  GrantKeysRequest,
  TransferOwnershipRequest,
  UpdateWorkspaceRequest,
  WorkspaceDto,
  WorkspaceKeysResponse,
  WorkspaceListResponse,
} from "@velorn/shared";
import type { ServerContext } from "../context";
import { badRequest, conflict, forbidden } from "../http/api-error";
import type { ApiRegistrar } from "../http/api-route";
import { isoTime } from "../util/clock";
import {
  findMember,
  requireManager,
  requireMembership,
  requireOwner,
  toWorkspaceDto,
  type MemberRow,
  type WorkspaceRow,
} from "../workspaces/membership";

const NAME_BODY_LIMIT = 4 * 1024 * 1024;

/** A name the server could store but never hand back within the reply limits is refused up front. */
function requireStorableName(name: { data: string }): void {
  if (name.data.length > ENVELOPE_DATA_MAX) throw badRequest("PAYLOAD_TOO_LARGE", "This workspace name is too large.");
}

export function registerWorkspaceRoutes(api: ApiRegistrar, ctx: ServerContext): void {
  const hasSealedKey = (workspaceId: string, userId: string, keyVersion: number): boolean =>
    ctx.db
      .prepare("SELECT 1 FROM workspace_keys WHERE workspace_id = ? AND user_id = ? AND key_version = ?")
      .get(workspaceId, userId, keyVersion) !== undefined;

  const dtoFor = (workspaceId: string, userId: string) => toWorkspaceDto(requireMembership(ctx, workspaceId, userId));

  api.route("GET", "/v1/workspaces", {
    reply: WorkspaceListResponse,
    handle({ caller }) {
      const rows = ctx.db
        .prepare(
          `SELECT w.*, m.workspace_id, m.user_id, m.role, m.status, m.joined_at FROM workspaces w
           JOIN workspace_members m ON m.workspace_id = w.id WHERE m.user_id = ? ORDER BY w.created_at, w.id`,
        )
        .all(caller.user.id) as (WorkspaceRow & MemberRow)[];
      return { workspaces: rows.map((row) => toWorkspaceDto({ workspace: row, member: row })) };
    },
  });

  api.route("POST", "/v1/workspaces", {
    body: CreateWorkspaceRequest,
    reply: WorkspaceDto,
    bodyLimit: NAME_BODY_LIMIT,
    handle({ body, caller }) {
      requireStorableName(body.name);
      const now = isoTime(ctx.clock());
      const created = ctx.db.transaction(() => {
        if (ctx.db.prepare("SELECT 1 FROM workspaces WHERE id = ?").get(body.id)) return false;
        ctx.db
          .prepare("INSERT INTO workspaces (id, name_json, owner_id, current_key_version, created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?)")
          .run(body.id, JSON.stringify(body.name), caller.user.id, now, now);
        ctx.db
          .prepare("INSERT INTO workspace_members (workspace_id, user_id, role, status, joined_at) VALUES (?, ?, 'owner', 'active', ?)")
          .run(body.id, caller.user.id, now);
        ctx.db
          .prepare("INSERT INTO workspace_keys (workspace_id, user_id, key_version, sealed_key) VALUES (?, ?, ?, ?)")
          .run(body.id, caller.user.id, body.keyGrant.keyVersion, body.keyGrant.sealedKey);
        return true;
      })();
      if (!created) throw conflict("CONFLICT", "A workspace with this id already exists.");
      return dtoFor(body.id, caller.user.id);
    },
  });

  api.route("GET", "/v1/workspaces/:id", {
    reply: WorkspaceDto,
    handle: ({ caller, params }) => toWorkspaceDto(requireMembership(ctx, params.id, caller.user.id)),
  });

  api.route("PATCH", "/v1/workspaces/:id", {
    body: UpdateWorkspaceRequest,
    reply: WorkspaceDto,
    bodyLimit: NAME_BODY_LIMIT,
    handle({ body, caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      requireManager(membership);
      requireStorableName(body.name);
      ctx.db
        .prepare("UPDATE workspaces SET name_json = ?, updated_at = ? WHERE id = ?")
        .run(JSON.stringify(body.name), isoTime(ctx.clock()), membership.workspace.id);
      return dtoFor(membership.workspace.id, caller.user.id);
    },
  });

  api.route("DELETE", "/v1/workspaces/:id", {
    handle({ caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      requireOwner(membership);
      ctx.db.prepare("DELETE FROM workspaces WHERE id = ?").run(membership.workspace.id);
    },
  });

  api.route("POST", "/v1/workspaces/:id/transfer-ownership", {
    body: TransferOwnershipRequest,
    handle({ body, caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      requireOwner(membership);
      const target = findMember(ctx, membership.workspace.id, body.userId);
      if (!target || target.role !== "admin" || target.status !== "active") {
        throw forbidden("Ownership can only go to an admin who has access to the workspace.");
      }
      const workspaceId = membership.workspace.id;
      ctx.db.transaction(() => {
        ctx.db.prepare("UPDATE workspace_members SET role = 'owner' WHERE workspace_id = ? AND user_id = ?").run(workspaceId, target.user_id);
        ctx.db.prepare("UPDATE workspace_members SET role = 'admin' WHERE workspace_id = ? AND user_id = ?").run(workspaceId, caller.user.id);
        ctx.db
          .prepare("UPDATE workspaces SET owner_id = ?, updated_at = ? WHERE id = ?")
          .run(target.user_id, isoTime(ctx.clock()), workspaceId);
      })();
    },
  });

  api.route("GET", "/v1/workspaces/:id/keys/me", {
    reply: WorkspaceKeysResponse,
    handle({ caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      const keys = ctx.db
        .prepare("SELECT key_version AS keyVersion, sealed_key AS sealedKey FROM workspace_keys WHERE workspace_id = ? AND user_id = ? ORDER BY key_version")
        .all(membership.workspace.id, caller.user.id);
      return { keys };
    },
  });

  api.route("POST", "/v1/workspaces/:id/keys", {
    body: GrantKeysRequest,
    handle({ body, caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      requireManager(membership);
      const workspace = membership.workspace;
      const strangers = body.grants.filter((grant) => !findMember(ctx, workspace.id, grant.userId)).map((grant) => grant.userId);
      if (strangers.length > 0) {
        throw badRequest("VALIDATION_ERROR", "Keys can only be shared with members of the workspace.", { userIds: strangers });
      }
      if (body.grants.some((grant) => grant.keyVersion > workspace.current_key_version)) {
        throw badRequest("VALIDATION_ERROR", "That key version doesn't exist in this workspace.");
      }
      const grantKeys = new Set(body.grants.map((grant) => `${grant.userId}:${grant.keyVersion}`));
      if (grantKeys.size < body.grants.length) {
        throw badRequest("VALIDATION_ERROR", "Each member can get each key version only once.");
      }
      // A sealed key that a member already holds is never replaced: a wrong copy would lock them out
      // of the workspace for good, and a member who holds the key has nothing to gain from another.
      const holders = body.grants
        .filter((grant) => hasSealedKey(workspace.id, grant.userId, grant.keyVersion))
        .map((grant) => grant.userId);
      if (holders.length > 0) {
        throw conflict("CONFLICT", "These members already have this key.", { userIds: holders });
      }
      ctx.db.transaction(() => {
        for (const grant of body.grants) {
          ctx.db
            .prepare("INSERT INTO workspace_keys (workspace_id, user_id, key_version, sealed_key) VALUES (?, ?, ?, ?)")
            .run(workspace.id, grant.userId, grant.keyVersion, grant.sealedKey);
          // A member becomes active once they hold the key that seals the workspace's current data.
          if (grant.keyVersion === workspace.current_key_version) {
            ctx.db
              .prepare("UPDATE workspace_members SET status = 'active' WHERE workspace_id = ? AND user_id = ? AND status = 'pending_key'")
              .run(workspace.id, grant.userId);
          }
        }
      })();
    },
  });
}
