import { deepEqual, type WorkspaceItem } from "@velorn/shared";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import type { ConflictEvent, ItemErrorEvent } from "../sync/sync-types";
import { draftsSaved, tabActions, tabsStore } from "./tabs-store";

/**
 * A conflict is kept on the item's tab state until the user resolves it in its editor, whether or not
 * an editor was open when it arrived, and on the device with the item's unsaved document, which is
 * the version edited here unless the user already has one, so that Keep mine has the user's text to
 * send even after a restart. The user's changes are measured from the item as it was before this
 * device's waiting edits, which is what the user built on, whatever the tab recorded since (it moves
 * onto the user's own saves). Settles once that is written.
 */
export function keepConflict(userId: string, workspaceId: string, event: ConflictEvent): Promise<void> {
  const mine = event.local && !event.local.deleted ? event.local.payload : null;
  const owner = { userId, workspaceId };
  if (mine && tabsStore.getState().drafts[event.id] === undefined) tabActions.setDraft(event.id, mine, { owner, type: event.current.type });
  const base = event.base && !event.base.deleted ? event.base.payload : null;
  if (base) tabActions.setOrigin(event.id, base);
  tabActions.markConflict(event.id, true, event);
  // An item deleted elsewhere has no place in the tree to open it from: its tab is where the user chooses.
  if (mine && event.current.deleted) openConflictTab(userId, workspaceId, event.id);
  return draftsSaved(userId, workspaceId);
}

/**
 * A pull brought someone else's version of an item the user is editing: the user is told at once,
 * with the conflict bar, rather than at their next save. An edit with nothing unsaved in it, or one
 * whose start is not known, has nothing to weigh against the change.
 */
export function noticeChangeUnderEdit(userId: string, workspaceId: string, item: WorkspaceItem): void {
  const { drafts, origins, conflicts, byWorkspace } = tabsStore.getState();
  const draft = drafts[item.id];
  const origin = origins[item.id];
  if (draft === undefined || origin === undefined || conflicts[item.id] || byWorkspace[workspaceId]?.userId !== userId) return;
  if (deepEqual(draft, origin)) return;
  // An unreadable state shows nothing to choose against; its own notice tells of it.
  if (!item.deleted && (item.payload === null || deepEqual(item.payload, origin) || deepEqual(item.payload, draft))) return;
  tabActions.markConflict(item.id, true, { id: item.id, local: { ...item, deleted: false, payload: draft }, current: item });
}

function openConflictTab(userId: string, workspaceId: string, id: string): void {
  // Read first, so that opening never stands in for the workspace's stored tabs.
  void tabActions.hydrate(userId, workspaceId);
  if (!tabsStore.getState().byWorkspace[workspaceId]?.open.includes(id)) tabActions.open(userId, workspaceId, id);
}

/**
 * The server refused one item's change and the engine reverted it. The user's text stays: as the
 * item's unsaved document when the item still exists, or, for a new request the server never took,
 * as a draft tab that replaces the item's open tab.
 */
export function keepRefusedEdit(userId: string, workspaceId: string, event: ItemErrorEvent, engine: WorkspaceSyncEngine): void {
  const local = event.local;
  if (!local || local.deleted || !local.payload) return;
  const unsaved = tabsStore.getState().drafts[event.id] ?? local.payload;
  const reverted = engine.get(event.id);
  if (reverted) {
    tabActions.setDraft(event.id, unsaved, { owner: { userId, workspaceId }, type: reverted.type, saved: reverted.payload ?? undefined });
    return;
  }
  const tabs = tabsStore.getState().byWorkspace[workspaceId];
  if (local.type !== "request" || tabs?.userId !== userId || !tabs.open.includes(event.id)) return;
  if (tabActions.openDraft(userId, workspaceId, unsaved as Record<string, unknown>) !== null) {
    tabActions.close(userId, workspaceId, event.id);
  }
}
