import type { ItemPayload } from "@velorn/shared";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { tabActions, tabsStore } from "../workspace/tabs-store";

/** Renames at once; an open unsaved document takes the same name, so saving it later keeps it. */
export function renameItem(store: Pick<WorkspaceSyncEngine, "rename">, itemId: string, name: string): void {
  store.rename(itemId, name);
  const draft = tabsStore.getState().drafts[itemId];
  if (draft) tabActions.setDraft(itemId, { ...draft, name } as ItemPayload);
}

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
