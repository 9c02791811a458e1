import { ItemBatchRequest, ItemBatchResponse, ItemChangesQuery, ItemChangesResponse } from "@velorn/shared";
import type { ServerContext } from "../context";
import type { ApiRegistrar } from "../http/api-route";
import { applyBatch } from "../items/batch";
import { readChangesPage } from "../items/changes-page";
import { requireMembership } from "../workspaces/membership";

// A full batch is 100 operations of up to 2.8 million characters of envelope each.
const BATCH_BODY_LIMIT = 320 * 1024 * 1024;

export function registerItemRoutes(api: ApiRegistrar, ctx: ServerContext): void {
  api.route("GET", "/v1/workspaces/:id/items", {
    query: ItemChangesQuery,
    reply: ItemChangesResponse,
    handle({ query, caller, params }) {
      const { workspace } = requireMembership(ctx, params.id, caller.user.id);
      return { ...readChangesPage(ctx.db, workspace, query.since, query.limit), workspaceSeq: workspace.item_seq };
    },
  });

  api.route("POST", "/v1/workspaces/:id/items/batch", {
    body: ItemBatchRequest,
    reply: ItemBatchResponse,
    bodyLimit: BATCH_BODY_LIMIT,
    handle({ body, caller, params }) {
      const membership = requireMembership(ctx, params.id, caller.user.id);
      return applyBatch(ctx, membership, body.ops, caller.user.id);
    },
  });
}
