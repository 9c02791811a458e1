import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { draftChanges, withPatch } from "../workspace/draft-changes";
import { tabActions, tabsStore, type TabDocument } from "../workspace/tabs-store";

export interface TabOwner {
  userId: string;
  workspaceId: string;
}

/**
 * The user's side of a conflict as it goes on top of the server's version: the fields the user
 * changed take the user's values, the others stay as the other person left them. Without a known
 * start, or against a deletion, the user's whole version.
 */
function keptVersion(itemId: string): TabDocument | undefined {
  const { drafts, origins, conflictEvents } = tabsStore.getState();
  const event = conflictEvents[itemId];
  const mine = drafts[itemId] ?? event?.local?.payload ?? undefined;
  const origin = origins[itemId];
  const theirs = event && !event.current.deleted ? event.current.payload : null;
  if (!mine || !origin || !theirs) return mine;
  return withPatch(theirs, draftChanges(origin, mine, theirs).patch);
}

/**
 * Keep mine: the user's side (see `keptVersion`) is sent on top of the server's version; without one
 * there is nothing to send. An item someone else deleted comes back as a new item, and the tab moves
 * to it so that later edits are saved there. False when it cannot come back (an example whose
 * request is gone too): the mark and the document stay for the user to decide. When the user's side
 * was deleting the item, keeping it means deleting it again, never sending its old contents back
 * over the other change.
 */
export function keepMine(store: Pick<WorkspaceSyncEngine, "keepMine" | "keepMyDelete">, owner: TabOwner, itemId: string): boolean {
  const event = tabsStore.getState().conflictEvents[itemId];
  if (event?.local?.deleted) {
    store.keepMyDelete(itemId, event.current.version);
    tabActions.clearDraft(itemId);
    return true;
  }
  const mine = keptVersion(itemId);
  if (mine) {
    const kept = store.keepMine(itemId, mine, event?.current);
    if (kept === null) return false;
    if (kept !== itemId) {
      tabActions.moveTab(owner.userId, owner.workspaceId, itemId, kept);
      return true;
    }
    // What the tab shows from now on; it goes once the server holds it.
    if (tabsStore.getState().drafts[itemId] !== undefined) tabActions.setDraft(itemId, mine);
  }
  tabActions.markConflict(itemId, false);
  return true;
}

/** Use theirs: the unsaved document goes, so the server's version shows (or the deleted item's tab closes). */
export function takeTheirs(itemId: string): void {
  tabActions.clearDraft(itemId);
}
