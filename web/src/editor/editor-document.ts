import { deepEqual, EnvironmentPayload, payloadSchemas, type ItemPayload, type RequestPayload } from "@velorn/shared";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { openSyncEngine } from "../sync/sync-registry";
import { registerUnsavedWorkProbe } from "../updates/unsaved-work";
import { environmentActions, environmentStore, isGlobalsId } from "../workspace/environment-store";
import { isDraftId, tabActions, tabsStore, type TabDocument } from "../workspace/tabs-store";
import { refusedSaveMessage } from "./refused-save";

export type SaveOutcome = "needs-location" | "clean" | "saved" | { refused: string };

const DELETED_ELSEWHERE = "Not saved: someone else deleted it. Choose Keep mine to bring your version back.";
const CHANGED_ELSEWHERE = "Not saved: someone else changed it. Choose Keep mine to save your version over theirs, or Use theirs.";

type DocumentEngine = Pick<WorkspaceSyncEngine, "get" | "updatePayload">;

/** What the tab shows when it has no unsaved changes; nothing for a draft tab. */
export function getSavedDocument(engine: DocumentEngine, tabId: string): TabDocument | undefined {
  if (isGlobalsId(tabId)) return environmentStore.getState().globals;
  if (isDraftId(tabId)) return undefined;
  return engine.get(tabId)?.payload ?? undefined;
}

export function getCurrentDocument(engine: DocumentEngine, tabId: string): TabDocument | undefined {
  return tabsStore.getState().drafts[tabId] ?? getSavedDocument(engine, tabId);
}

/** The request a tab would send: a draft tab's draft, or a request item's current document. */
export function getRequestDocument(engine: DocumentEngine, tabId: string): RequestPayload | undefined {
  if (isDraftId(tabId)) return tabsStore.getState().drafts[tabId] as RequestPayload | undefined;
  if (engine.get(tabId)?.type !== "request") return undefined;
  return getCurrentDocument(engine, tabId) as RequestPayload | undefined;
}

export function isBlankRequest(request: RequestPayload): boolean {
  return (
    request.url === "" &&
    request.body.mode === "none" &&
    request.params.length === 0 &&
    request.headers.length === 0 &&
    request.auth.type === "inherit"
  );
}

/** Whether closing the tab would lose work. A blank draft request holds nothing worth keeping. */
export function isDocumentDirty(engine: DocumentEngine, tabId: string): boolean {
  const draft = tabsStore.getState().drafts[tabId];
  if (draft === undefined) return false;
  if (isDraftId(tabId)) return !isBlankRequest(draft as RequestPayload);
  const saved = getSavedDocument(engine, tabId);
  // Deleted elsewhere while edited here: the document is all that is left of the user's version.
  if (saved === undefined) return tabsStore.getState().conflicts[tabId] === true;
  return !deepEqual(draft, saved);
}

/**
 * Writes the tab's draft where it belongs. The draft stays until the engine's copy equals it and
 * nothing of the item is pending (see useEditorDocument), so a refused save keeps the user's text.
 */
export function saveDocument(engine: DocumentEngine, tabId: string): SaveOutcome {
  if (isDraftId(tabId)) return "needs-location";
  const draft = tabsStore.getState().drafts[tabId];
  if (draft === undefined || !isDocumentDirty(engine, tabId)) return "clean";
  // Checked here, where the user can still be told, rather than thrown from deep in the engine.
  const type = engine.get(tabId)?.type;
  if (type === undefined && !isGlobalsId(tabId)) return { refused: DELETED_ELSEWHERE };
  // A plain save here would go out on top of the teammate's version and replace it unseen: while the
  // conflict stands, only the user's explicit choice writes.
  if (tabsStore.getState().conflicts[tabId] === true) return { refused: CHANGED_ELSEWHERE };
  const checked = (type === undefined ? EnvironmentPayload : payloadSchemas[type]).safeParse(draft);
  if (!checked.success) return { refused: refusedSaveMessage(checked.error) };
  if (isGlobalsId(tabId)) void environmentActions.saveGlobals((draft as Extract<ItemPayload, { variables: unknown }>).variables ?? []);
  else engine.updatePayload(tabId, draft);
  return "saved";
}

/**
 * Whether any open tab holds an edit of a saved item or of the globals that has not been saved.
 * Those edits live in memory only (draft tabs and the outbox are kept on the device), so a restart
 * for an update would lose them. A tab whose workspace has no open engine cannot be compared and
 * counts as unsaved.
 */
export function hasUnsavedDocumentEdits(): boolean {
  const { byWorkspace, drafts } = tabsStore.getState();
  for (const [workspaceId, tabs] of Object.entries(byWorkspace)) {
    const engine = openSyncEngine(workspaceId);
    for (const id of tabs.open) {
      if (isDraftId(id) || drafts[id] === undefined) continue;
      if (!engine && !isGlobalsId(id)) return true;
      if (isDocumentDirty(engine ?? { get: () => undefined, updatePayload: () => undefined }, id)) return true;
    }
  }
  return false;
}

registerUnsavedWorkProbe(hasUnsavedDocumentEdits);

/**
 * Discard changes of a batch the server refused for good: its items go back to what the server holds,
 * and so do their tabs, whose unsaved documents held only what was sent. An edit not yet saved stays.
 */
export async function discardRefusedChanges(engine: Pick<WorkspaceSyncEngine, "get" | "hasPendingChanges" | "discardRefusedBatch">): Promise<void> {
  const { drafts } = tabsStore.getState();
  const sent = Object.keys(drafts).filter((id) => engine.hasPendingChanges(id) && deepEqual(drafts[id], engine.get(id)?.payload));
  await engine.discardRefusedBatch();
  // A document edited meanwhile is the user's newer work and stays.
  const now = tabsStore.getState().drafts;
  for (const id of sent) if (now[id] === drafts[id]) tabActions.clearDraft(id);
}

/** Renames a saved item; an open edit of it takes the new name too, so that saving it keeps the name. */
export function renameSavedItem(engine: Pick<WorkspaceSyncEngine, "rename">, itemId: string, name: string): void {
  engine.rename(itemId, name);
  const draft = tabsStore.getState().drafts[itemId];
  if (draft && "name" in draft) tabActions.setDraft(itemId, { ...draft, name } as TabDocument);
}
