import { deepEqual, EnvironmentPayload, payloadSchemas, type ItemPayload, type RequestPayload } from "@velorn/shared";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { openSyncEngine } from "../sync/sync-registry";
import { environmentActions, environmentStore, isGlobalsId } from "../workspace/environment-store";
import { draftClashes, isDraftId, tabActions, tabsStore, unsavedDocument, type DraftBase, type TabDocument } from "../workspace/tabs-store";
import { refusedSaveMessage } from "./refused-save";

/** "conflict": someone else changed a field the user changed too; the conflict bar asks which stays. */
export type SaveOutcome = "needs-location" | "clean" | "saved" | "conflict" | { refused: string };

const DELETED_ELSEWHERE = "Not saved: someone else deleted it. Choose Keep mine to bring your version back.";
const CHANGED_ELSEWHERE = "Not saved: someone else changed it. Choose Keep mine to save your version over theirs, or Use theirs.";

type DocumentEngine = Pick<WorkspaceSyncEngine, "get" | "updatePayload">;
/** An engine through which the user's edits are kept and saved. */
type EditingEngine = DocumentEngine & Pick<WorkspaceSyncEngine, "workspaceId" | "userId">;

/** What the tab shows when it has no unsaved changes; nothing for a draft tab. */
export function getSavedDocument(engine: DocumentEngine, tabId: string): TabDocument | undefined {
  if (isGlobalsId(tabId)) return environmentStore.getState().globals;
  if (isDraftId(tabId)) return undefined;
  return engine.get(tabId)?.payload ?? undefined;
}

/** The tab's unsaved document as the user sees it (see `unsavedDocument`), else what is saved. */
export function getCurrentDocument(engine: DocumentEngine, tabId: string): TabDocument | undefined {
  const saved = getSavedDocument(engine, tabId);
  return unsavedDocument(tabId, saved) ?? saved;
}

/** What keeping an edit of the tab's item needs: whose it is, what the item is and how it is saved now. */
export function draftBase(engine: EditingEngine, tabId: string): DraftBase | undefined {
  if (isDraftId(tabId)) return undefined;
  const type = isGlobalsId(tabId) ? "environment" : engine.get(tabId)?.type;
  if (type === undefined) return undefined;
  return { owner: { userId: engine.userId, workspaceId: engine.workspaceId }, type, saved: getSavedDocument(engine, tabId) };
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
  const saved = getSavedDocument(engine, tabId);
  const draft = unsavedDocument(tabId, saved);
  if (draft === undefined) return false;
  if (isDraftId(tabId)) return !isBlankRequest(draft as RequestPayload);
  // Deleted elsewhere while edited here: the document is all that is left of the user's version.
  if (saved === undefined) return tabsStore.getState().conflicts[tabId] === true;
  return !deepEqual(draft, saved);
}

/**
 * Writes the tab's draft where it belongs: for an item, the fields the user changed on top of the
 * item as it is now, so that another member's change of other fields stays. When someone else
 * changed one of the user's fields too, nothing is written and the conflict bar asks the user.
 * The draft stays until the engine's copy equals it and nothing of the item is pending (see
 * useEditorDocument), so a refused save keeps the user's text.
 */
export function saveDocument(engine: EditingEngine, tabId: string): SaveOutcome {
  if (isDraftId(tabId)) return "needs-location";
  const draft = getCurrentDocument(engine, tabId);
  if (tabsStore.getState().drafts[tabId] === undefined || draft === undefined || !isDocumentDirty(engine, tabId)) return "clean";
  // Checked here, where the user can still be told, rather than thrown from deep in the engine.
  const item = engine.get(tabId);
  if (item === undefined && !isGlobalsId(tabId)) return { refused: DELETED_ELSEWHERE };
  // A plain save here would go out on top of the teammate's version and replace it unseen: while the
  // conflict stands, only the user's explicit choice writes.
  if (tabsStore.getState().conflicts[tabId] === true) return { refused: CHANGED_ELSEWHERE };
  const checked = (item === undefined ? EnvironmentPayload : payloadSchemas[item.type]).safeParse(draft);
  if (!checked.success) return { refused: refusedSaveMessage(checked.error) };
  if (isGlobalsId(tabId)) {
    void environmentActions.saveGlobals((draft as Extract<ItemPayload, { variables: unknown }>).variables ?? []);
    return "saved";
  }
  const clashes = item!.payload ? draftClashes(tabId, item!.payload) : [];
  // Kept as shown: should the server report a conflict, this is the user's version that stands against theirs.
  tabActions.setDraft(tabId, draft, draftBase(engine, tabId));
  if (clashes.length > 0) {
    tabActions.markConflict(tabId, true, { id: tabId, local: { ...item!, payload: draft }, current: item! });
    return "conflict";
  }
  engine.updatePayload(tabId, draft);
  return "saved";
}

/**
 * The open tabs, in every workspace, whose closing would ask about unsaved changes. A tab whose
 * workspace has no open engine cannot be compared and counts as unsaved.
 */
export function unsavedTabs(): string[] {
  const { byWorkspace, drafts } = tabsStore.getState();
  const unsaved: string[] = [];
  for (const [workspaceId, tabs] of Object.entries(byWorkspace)) {
    const engine = openSyncEngine(workspaceId);
    for (const id of tabs.open) {
      if (drafts[id] === undefined) continue;
      if (!engine && !isGlobalsId(id) && !isDraftId(id)) unsaved.push(id);
      else if (isDocumentDirty(engine ?? { get: () => undefined, updatePayload: () => undefined }, id)) unsaved.push(id);
    }
  }
  return unsaved;
}

/**
 * Discard changes of a batch the server refused for good: its items go back to what the server holds,
 * and so do their tabs, whose unsaved documents held only what was sent. An edit not yet saved stays.
 */
export async function discardRefusedChanges(
  engine: Pick<WorkspaceSyncEngine, "get" | "updatePayload" | "hasPendingChanges" | "discardRefusedBatch">,
): Promise<void> {
  const { drafts } = tabsStore.getState();
  const sent = Object.keys(drafts).filter((id) => engine.hasPendingChanges(id) && deepEqual(getCurrentDocument(engine, id), engine.get(id)?.payload));
  await engine.discardRefusedBatch();
  // A document edited meanwhile is the user's newer work and stays.
  const now = tabsStore.getState().drafts;
  for (const id of sent) if (now[id] === drafts[id]) tabActions.clearDraft(id);
}

/** Renames a saved item; an open edit of it takes the new name too, so that saving it keeps the name. */
export function renameSavedItem(engine: Pick<WorkspaceSyncEngine, "rename">, itemId: string, name: string): void {
  engine.rename(itemId, name);
  tabActions.applyToDraft(itemId, (draft) => ("name" in draft ? ({ ...draft, name } as TabDocument) : draft));
}
