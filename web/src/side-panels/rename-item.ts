import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { tabActions, tabsStore } from "../workspace/tabs-store";

/** Renames the item and, so that saving it later keeps the new name, its unsaved edit too. */
export function renameItem(store: WorkspaceSyncEngine, id: string, name: string): void {
  store.rename(id, name);
  const draft = tabsStore.getState().drafts[id];
  if (draft && "name" in draft) tabActions.setDraft(id, { ...draft, name });
}
