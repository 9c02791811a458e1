import { useQueryClient } from "@tanstack/react-query";
import type { WorkspaceItem } from "@velorn/shared";
import { useEffect } from "react";
import { useToast } from "../design/Toast";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { queryKeys } from "../workspace/workspace-queries";
import { itemName } from "./tree/item-labels";

export const ROLE_CHANGED_MESSAGE = "Not saved: your role in this workspace changed, and you can no longer change its items.";

const deleteKeptMessage = (item: WorkspaceItem) =>
  `“${itemName(item)}” was not deleted: someone changed it or something in it since you last synced.`;

/**
 * Tells the user of each change the server refused. A refusal for lack of rights means the user's role
 * changed where this device has not heard of it yet: the workspace list, which carries the role, is
 * reloaded so that the editing controls go at once instead of failing save after save. A delete the
 * server refused as a conflict is told too: the item just comes back in the tree, and with no edit of
 * the user's to keep, no tab opens for it.
 */
export function useItemErrors(engine: Pick<WorkspaceSyncEngine, "onError" | "onConflict">, userId: string): void {
  const toast = useToast();
  const queryClient = useQueryClient();
  useEffect(() => {
    // Every change of a batch is refused alike: one reload, and one word of it, until the role is back.
    let reloading = false;
    return engine.onError((event) => {
      if (event.code !== "FORBIDDEN") return toast(`Couldn't save your change: ${event.message}`, "danger");
      if (reloading) return;
      reloading = true;
      void queryClient.invalidateQueries({ queryKey: queryKeys.workspaces(userId) }).finally(() => (reloading = false));
      toast(ROLE_CHANGED_MESSAGE, "danger");
    });
  }, [engine, toast, queryClient, userId]);
  useEffect(
    () =>
      engine.onConflict((event) => {
        if (event.local?.deleted && !event.current.deleted) toast(deleteKeptMessage(event.current), "warning");
      }),
    [engine, toast],
  );
}
