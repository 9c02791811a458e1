import type { ItemType } from "@velorn/shared";
import { useEffect } from "react";
import { useStore } from "zustand";
import { useToast } from "../design/Toast";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { useSyncSnapshot } from "../sync/sync-registry";
import { pendingLinkStore, setPendingLink } from "./pending-link-store";
import { tabActions } from "./tabs-store";

const OPENABLE_TYPES: ReadonlySet<ItemType> = new Set(["collection", "folder", "request", "example", "environment"]);

export type PendingLinkOutcome = "none" | "opened" | "unavailable";

function canOpen(engine: WorkspaceSyncEngine, itemId: string): boolean {
  const item = engine.get(itemId);
  return item !== undefined && !item.deleted && OPENABLE_TYPES.has(item.type) && item.payload !== null;
}

/**
 * Opens the pending link's item as a tab when the link names this workspace. An item this device has
 * not seen yet may have arrived on the server since, so one pull comes before giving up on it.
 */
export async function openPendingLink(engine: WorkspaceSyncEngine, userId: string, workspaceId: string): Promise<PendingLinkOutcome> {
  const link = pendingLinkStore.getState().link;
  if (!link || link.workspaceId !== workspaceId) return "none";
  setPendingLink(null);
  if (!canOpen(engine, link.itemId)) await engine.pull().catch(() => undefined);
  if (!canOpen(engine, link.itemId)) return "unavailable";
  tabActions.open(userId, workspaceId, link.itemId);
  return "opened";
}

/** Run by the workbench: opens a link that is pending once the workspace's items are loaded. */
export function useOpenPendingLink(engine: WorkspaceSyncEngine, userId: string, workspaceId: string): void {
  const toast = useToast();
  const { loaded } = useSyncSnapshot(engine);
  const link = useStore(pendingLinkStore, (state) => state.link);
  useEffect(() => {
    if (!loaded || link?.workspaceId !== workspaceId) return;
    void openPendingLink(engine, userId, workspaceId).then((outcome) => {
      if (outcome === "unavailable") toast("This link's item was deleted or you don't have access to it", "warning");
    });
  }, [loaded, link, engine, userId, workspaceId, toast]);
}
