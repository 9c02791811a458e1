import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { tabActions, tabsStore } from "../workspace/tabs-store";

export interface TabOwner {
  userId: string;
  workspaceId: string;
}

/**
 * Keep mine: the unsaved document (else the version the conflict kept) goes on top of the server's
 * version; without either there is nothing to send. An item someone else deleted comes back as a new
 * item, and the tab moves to it so that later edits are saved there. False when it cannot come back
 * (an example whose request is gone too): the mark and the document stay for the user to decide.
 * When the user's side was deleting the item, keeping it means deleting it again, never sending its
 * old contents back over the other change.
 */
export function keepMine(store: Pick<WorkspaceSyncEngine, "keepMine" | "keepMyDelete">, owner: TabOwner, itemId: string): boolean {
  const { drafts, conflictEvents } = tabsStore.getState();
  const event = conflictEvents[itemId];
  if (event?.local?.deleted) {
    store.keepMyDelete(itemId, event.current.version);
    tabActions.clearDraft(itemId);
    return true;
  }
  const mine = drafts[itemId] ?? event?.local?.payload ?? undefined;
  if (mine) {
    const kept = store.keepMine(itemId, mine, event?.current.version);
    if (kept === null) return false;
    if (kept !== itemId) {
      tabActions.moveTab(owner.userId, owner.workspaceId, itemId, kept);
      return true;
    }
  }
  tabActions.markConflict(itemId, false);
  return true;
}

/** Use theirs: the unsaved document goes, so the server's version shows (or the deleted item's tab closes). */
export function takeTheirs(itemId: string): void {
  tabActions.clearDraft(itemId);
}
