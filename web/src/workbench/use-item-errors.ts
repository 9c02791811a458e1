import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { useToast } from "../design/Toast";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { queryKeys } from "../workspace/workspace-queries";

export const ROLE_CHANGED_MESSAGE = "Not saved: your role in this workspace changed, and you can no longer change its items.";

/**
 * Tells the user of each change the server refused. A refusal for lack of rights means the user's role
 * changed where this device has not heard of it yet: the workspace list, which carries the role, is
 * reloaded so that the editing controls go at once instead of failing save after save.
 */
export function useItemErrors(engine: Pick<WorkspaceSyncEngine, "onError">, userId: string): void {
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
}
