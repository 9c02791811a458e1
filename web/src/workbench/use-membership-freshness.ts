import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { queryKeys } from "../workspace/workspace-queries";

/**
 * The workspace list (which carries the user's role here), the workspace's members and invitations and
 * the user's own invitations are asked for again with each pull of its items: a role someone changed,
 * a member who joined or an invitation sent or answered shows as soon as a teammate's saves do,
 * whether or not the window gained focus.
 * Only what is on screen is fetched; the rest is marked stale.
 */
export function useMembershipFreshness(engine: Pick<WorkspaceSyncEngine, "onPullDone">, workspaceId: string, userId: string): void {
  const cache = useQueryClient();
  useEffect(
    () =>
      engine.onPullDone(() => {
        for (const queryKey of [queryKeys.workspaces(userId), queryKeys.members(workspaceId), queryKeys.invites(workspaceId), queryKeys.myInvites(userId)]) {
          void cache.invalidateQueries({ queryKey });
        }
      }),
    [engine, cache, workspaceId, userId],
  );
}
