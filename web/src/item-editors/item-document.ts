import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { tabActions, tabsStore } from "../workspace/tabs-store";

/** Keep mine: the unsaved document goes on top of the server's version; without one there is nothing to send. */
export function keepMine(store: Pick<WorkspaceSyncEngine, "keepMine">, itemId: string): void {
  const draft = tabsStore.getState().drafts[itemId];
  if (draft) store.keepMine(itemId, draft);
  tabActions.markConflict(itemId, false);
}

/** Use theirs: the unsaved document goes, so the server's version shows. */
export function takeTheirs(itemId: string): void {
  tabActions.clearDraft(itemId);
}
