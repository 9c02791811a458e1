import { FavouriteListQuery, FavouriteListResponse } from "@velorn/shared";
import type { ServerContext } from "../context";
import { notFound } from "../http/api-error";
import type { ApiRegistrar } from "../http/api-route";
import { isoTime } from "../util/clock";
import { findMember } from "../workspaces/membership";
import { entityIdParam } from "./path-ids";

export function registerFavouriteRoutes(api: ApiRegistrar, ctx: ServerContext): void {
  api.route("GET", "/v1/favourites", {
    query: FavouriteListQuery,
    reply: FavouriteListResponse,
    handle({ query, caller }) {
      const favourites = ctx.db
        .prepare(
          `SELECT item_id AS itemId, workspace_id AS workspaceId, created_at AS createdAt FROM favourites
           WHERE user_id = ? AND (? IS NULL OR workspace_id = ?) ORDER BY created_at`,
        )
        .all(caller.user.id, query.workspaceId ?? null, query.workspaceId ?? null);
      return { favourites };
    },
  });

  api.route("PUT", "/v1/favourites/:itemId", {
    handle({ caller, params }) {
      const itemId = entityIdParam(params.itemId, "This item doesn't exist.");
      const item = ctx.db.prepare("SELECT workspace_id FROM items WHERE id = ? AND deleted = 0").get(itemId) as
        | { workspace_id: string }
        | undefined;
      if (!item || !findMember(ctx, item.workspace_id, caller.user.id)) throw notFound("This item doesn't exist.");
      ctx.db
        .prepare("INSERT OR IGNORE INTO favourites (user_id, item_id, workspace_id, created_at) VALUES (?, ?, ?, ?)")
        .run(caller.user.id, itemId, item.workspace_id, isoTime(ctx.clock()));
    },
  });

  api.route("DELETE", "/v1/favourites/:itemId", {
    handle({ caller, params }) {
      const itemId = entityIdParam(params.itemId, "This item doesn't exist.");
      ctx.db.prepare("DELETE FROM favourites WHERE user_id = ? AND item_id = ?").run(caller.user.id, itemId);
    },
  });
}
