import { deepEqual } from "@velorn/shared";
import { useCallback, useEffect } from "react";
import { useStore } from "zustand";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { useSyncSnapshot } from "../sync/sync-registry";
import type { ConflictEvent } from "../sync/sync-types";
import { environmentStore } from "../workspace/environment-store";
import { isDraftId, tabActions, tabsStore, unsavedDocument, type TabDocument } from "../workspace/tabs-store";
import { draftBase, getCurrentDocument, getSavedDocument, isDocumentDirty } from "./editor-document";

export type DocumentUpdate = Partial<TabDocument> | ((current: TabDocument) => TabDocument);

export interface EditorDocument {
  saved: TabDocument | undefined;
  draft: TabDocument | undefined;
  current: TabDocument | undefined;
  dirty: boolean;
  conflict: boolean;
  /** The kept conflict behind the mark: the server's item and the one edited here. */
  conflictEvent: ConflictEvent | undefined;
  update: (change: DocumentUpdate) => void;
  draftTab: boolean;
}

/** Reads and edits the document of a tab; edits go into the tab's draft, never straight to the item. */
export function useEditorDocument(engine: WorkspaceSyncEngine, tabId: string): EditorDocument {
  const snapshot = useSyncSnapshot(engine);
  // Followed so that a globals tab shows their latest saved state.
  useStore(environmentStore, (state) => state.globals);
  // Followed so that the document shown moves onto the item when someone else's change comes in.
  useStore(tabsStore, (state) => state.origins[tabId]);
  const kept = useStore(tabsStore, (state) => state.drafts[tabId]);
  const conflict = useStore(tabsStore, (state) => state.conflicts[tabId] === true);
  const conflictEvent = useStore(tabsStore, (state) => state.conflictEvents[tabId]);
  const saved = getSavedDocument(engine, tabId);
  const draft = kept && unsavedDocument(tabId, saved);
  const draftTab = isDraftId(tabId);
  const current = draft ?? saved;

  const settled = !draftTab && draft !== undefined && saved !== undefined && !conflict && deepEqual(draft, saved);
  const pending = engine.hasPendingChanges(tabId);
  useEffect(() => {
    if (settled && !pending) tabActions.clearDraft(tabId);
  }, [settled, pending, tabId, snapshot]);

  // Reads what it builds on when called, so it stays the same function: parts of an editor that an
  // edit does not touch keep their props and are not drawn again on every keystroke.
  const update = useCallback(
    (change: DocumentUpdate) => {
      const base = getCurrentDocument(engine, tabId);
      if (base === undefined) return;
      const next = typeof change === "function" ? change(base) : ({ ...base, ...change } as TabDocument);
      tabActions.setDraft(tabId, next, draftBase(engine, tabId));
    },
    [engine, tabId],
  );

  return {
    saved,
    draft,
    current,
    dirty: draftTab ? draft !== undefined : isDocumentDirty(engine, tabId),
    conflict,
    conflictEvent,
    update,
    draftTab,
  };
}
