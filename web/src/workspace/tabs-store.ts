import { deepEqual, newEntityId, RequestPayload, thrownMessage, type ItemPayload, type ItemType } from "@velorn/shared";
import { addConsoleEntries } from "../console/console-store";
import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { dropResponseStates } from "../requests/response-state";
import { registerRestartWait } from "../updates/restart-waits";
import type { ConflictEvent } from "../sync/sync-types";
import { deviceKeys, readStoredJson, textEntries, writeStoredJson } from "./device-storage";
import { draftChanges, rebaseDraft } from "./draft-changes";
import { documentOwnerKey as ownerKey, draftDocumentsWrite, draftEntries, loadDraftDocuments, type DraftDocumentsWrite, type StoredEdit } from "./draft-documents";
import type { StoreOwner } from "./workspace-owner";

export const MAX_DRAFTS = 50;
const DRAFT_PREFIX = "draft:";

export const isDraftId = (id: string) => id.startsWith(DRAFT_PREFIX);

/** What the device keeps of a workspace's tabs between runs. */
export interface SavedTabs {
  openItemIds: string[];
  activeItemId: string | null;
}

export interface WorkspaceTabs {
  /** Tabs belong to the user who opened them. */
  userId: string;
  open: string[];
  active: string | null;
}

/** An unsaved document: a request of a draft tab, or the edited payload of an item or of the globals. */
export type TabDocument = ItemPayload;

export interface TabsState {
  byWorkspace: Record<string, WorkspaceTabs>;
  drafts: Record<string, TabDocument>;
  /** For an item's unsaved document: the saved document its edits are measured from. */
  origins: Record<string, TabDocument>;
  subTabs: Record<string, string>;
  conflicts: Record<string, true>;
  /** The conflict behind each mark, kept until the user resolves it in the item's editor. */
  conflictEvents: Record<string, ConflictEvent>;
}

const initialState = (): TabsState => ({ byWorkspace: {}, drafts: {}, origins: {}, subTabs: {}, conflicts: {}, conflictEvents: {} });

/** Who an unsaved document is kept for on this device; for an item's edit also what the item is. */
interface DocumentOwner extends StoreOwner {
  type?: ItemType;
}

/** What `setDraft` needs to keep an item's edit: whose it is, and the item as saved now. */
export interface DraftBase {
  owner: StoreOwner;
  type: ItemType;
  /** The item's saved document now; the first edit starts from it. Absent when unknown. */
  saved?: TabDocument;
}

export const tabsStore = createStore<TabsState>(initialState);

/** Draft id, or id of an item with an unsaved document, to the user and workspace it is saved for. */
const draftOwners = new Map<string, DocumentOwner>();
/** One hydration per user and workspace; draft saves wait for it so they never overwrite unread drafts. */
const hydrations = new Map<string, Promise<void>>();

function tabsOf(userId: string, workspaceId: string): WorkspaceTabs | undefined {
  const tabs = tabsStore.getState().byWorkspace[workspaceId];
  return tabs?.userId === userId ? tabs : undefined;
}

function without<T>(record: Record<string, T>, ids: Iterable<string>): Record<string, T> {
  const next = { ...record };
  for (const id of ids) delete next[id];
  return next;
}

function ownedDocuments(userId: string, workspaceId: string): string[] {
  return [...draftOwners].filter(([, owner]) => owner.userId === userId && owner.workspaceId === workspaceId).map(([id]) => id);
}

const ownedDrafts = (userId: string, workspaceId: string) => ownedDocuments(userId, workspaceId).filter(isDraftId);

function setTabs(userId: string, workspaceId: string, open: string[], active: string | null, save = true): void {
  tabsStore.setState((state) => ({ byWorkspace: { ...state.byWorkspace, [workspaceId]: { userId, open, active } } }));
  if (save) writeStoredJson(deviceKeys.tabs(userId, workspaceId), { openItemIds: open, activeItemId: active } satisfies SavedTabs);
}

/** What one draft write stores of a workspace: its draft tabs' ids, and their documents with the items' edits. */
interface DraftsToStore {
  ids: string[];
  drafts: Record<string, TabDocument>;
  edits: Record<string, StoredEdit>;
  write: DraftDocumentsWrite;
}

/**
 * Owners with a draft write queued that has not started yet, to what it stores. Replaced, not
 * emptied, at sign-out: a write queued before it still stores what it was queued with.
 */
let waitingWrites = new Map<string, DraftsToStore>();

/** The workspace's unsaved documents as they are now, with the store they go to. */
function draftsToStore(userId: string, workspaceId: string): DraftsToStore {
  const { drafts, origins, conflicts, conflictEvents } = tabsStore.getState();
  const owned = ownedDocuments(userId, workspaceId).filter((id) => drafts[id] !== undefined);
  const ids = owned.filter(isDraftId);
  const edits: Record<string, StoredEdit> = {};
  for (const id of owned) {
    const type = draftOwners.get(id)?.type;
    if (isDraftId(id) || type === undefined) continue;
    edits[id] = { type, document: drafts[id]!, origin: origins[id] ?? null, conflict: conflicts[id] === true, event: conflictEvents[id] ?? null };
  }
  return { ids, drafts: Object.fromEntries(ids.map((id) => [id, drafts[id]!])), edits, write: draftDocumentsWrite(userId) };
}

/**
 * The ids in local storage; the contents, which may hold secrets, in the user's encrypted store.
 * A write takes the workspace's drafts as they are when it is queued, and a write already waiting its
 * turn takes them anew at each later change, so that typing queues one write, not one for each
 * keystroke, and a sign-out or a session the server ended meanwhile, which empties memory, does not
 * empty what the device keeps.
 */
function saveDrafts(userId: string, workspaceId: string): void {
  const key = ownerKey(userId, workspaceId);
  const waiting = waitingWrites;
  const queued = waiting.has(key);
  waiting.set(key, draftsToStore(userId, workspaceId));
  if (queued) return;
  const write = async () => {
    const { ids, drafts, edits, write: store } = waiting.get(key)!;
    waiting.delete(key);
    try {
      writeStoredJson(deviceKeys.drafts(userId, workspaceId), ids);
      await store(workspaceId, draftEntries(drafts, edits));
    } catch (error) {
      const text = `Unsaved changes could not be kept on this device (${thrownMessage(error)}); they stay open here, but a restart would lose them.`;
      addConsoleEntries({ kind: "error", ts: Date.now(), source: "Drafts", text });
      throw error;
    }
  };
  // Read before written: a write must never stand in for stored drafts not loaded yet.
  if (!hydrations.has(key)) void tabActions.hydrate(userId, workspaceId);
  const after = hydrations.get(key) ?? Promise.resolve();
  // The next write runs after a failed one all the same; `draftsSaved` tells of the failure.
  const written = after.then(write, write);
  written.catch(() => undefined);
  hydrations.set(key, written);
}

function saveFor(owners: readonly StoreOwner[]): void {
  for (const owner of owners) saveDrafts(owner.userId, owner.workspaceId);
}

function dropDraftOwners(ids: Iterable<string>): StoreOwner[] {
  const owners: StoreOwner[] = [];
  for (const id of ids) {
    const owner = draftOwners.get(id);
    if (!owner) continue;
    draftOwners.delete(id);
    if (!owners.some((each) => each.userId === owner.userId && each.workspaceId === owner.workspaceId)) owners.push(owner);
  }
  return owners;
}

/** The stored tabs: any item id, and a draft id only while its draft may still load. */
function readSavedTabs(userId: string, workspaceId: string, draftIds: ReadonlySet<string>): Omit<WorkspaceTabs, "userId"> {
  const stored = readStoredJson(deviceKeys.tabs(userId, workspaceId));
  if (typeof stored !== "object" || stored === null) return { open: [], active: null };
  const { openItemIds, activeItemId } = stored as Record<string, unknown>;
  const open = [...new Set(textEntries(openItemIds))].filter((id) => !isDraftId(id) || draftIds.has(id));
  const active = typeof activeItemId === "string" && open.includes(activeItemId) ? activeItemId : (open[0] ?? null);
  return { open, active };
}

async function loadDrafts(userId: string, workspaceId: string, listed: readonly string[]): Promise<void> {
  const { drafts: documents, edits } = await loadDraftDocuments(userId, workspaceId);
  const loaded = [...listed.filter((id) => documents.has(id)), ...[...documents.keys()].filter((id) => !listed.includes(id))];
  const missing = listed.filter((id) => !documents.has(id));
  for (const id of loaded) draftOwners.set(id, { userId, workspaceId });
  dropDraftOwners(missing);
  // An edit made in this run before the stored ones arrived is the newer one and stays; one whose
  // tab is no longer open has nothing to show it, unless it is the user's side of a conflict,
  // which waits for the user's choice wherever the item is opened.
  const shown = tabsOf(userId, workspaceId)?.open ?? [];
  const restored = [...edits].filter(([id, edit]) => (shown.includes(id) || edit.conflict) && tabsStore.getState().drafts[id] === undefined);
  for (const [id, edit] of restored) draftOwners.set(id, { userId, workspaceId, type: edit.type });
  tabsStore.setState((state) => {
    const drafts = { ...state.drafts };
    const origins = { ...state.origins };
    const conflicts = { ...state.conflicts };
    const conflictEvents = { ...state.conflictEvents };
    for (const id of loaded) drafts[id] ??= documents.get(id)!;
    for (const [id, edit] of restored) {
      drafts[id] = edit.document;
      if (edit.origin) origins[id] = edit.origin;
      if (edit.conflict) conflicts[id] = true;
      if (edit.event) conflictEvents[id] = edit.event;
    }
    return { drafts, origins, conflicts, conflictEvents };
  });
  const tabs = tabsOf(userId, workspaceId);
  if (!tabs || missing.length === 0) return;
  const open = tabs.open.filter((id) => !missing.includes(id));
  // Reading is not written back: the stored list stays as it was until the user changes the tabs.
  setTabs(userId, workspaceId, open, tabs.active !== null && open.includes(tabs.active) ? tabs.active : (open[0] ?? null), false);
}

export const tabActions = {
  /**
   * Loads the workspace's tabs and drafts, once per user and workspace. Item tabs show at once; draft
   * tabs stay only if their contents load from the encrypted store.
   */
  hydrate(userId: string, workspaceId: string): Promise<void> {
    const key = ownerKey(userId, workspaceId);
    if (tabsOf(userId, workspaceId)) return hydrations.get(key) ?? Promise.resolve();
    const listed = textEntries(readStoredJson(deviceKeys.drafts(userId, workspaceId))).filter(isDraftId);
    for (const id of listed) draftOwners.set(id, { userId, workspaceId });
    const saved = readSavedTabs(userId, workspaceId, new Set(listed));
    setTabs(userId, workspaceId, saved.open, saved.active, false);
    const hydration = loadDrafts(userId, workspaceId, listed);
    hydrations.set(key, hydration);
    return hydration;
  },

  open(userId: string, workspaceId: string, id: string): void {
    const tabs = tabsOf(userId, workspaceId);
    const open = tabs?.open ?? [];
    setTabs(userId, workspaceId, open.includes(id) ? open : [...open, id], id);
  },

  openDraft(userId: string, workspaceId: string, fields: Record<string, unknown> = {}): string | null {
    if (ownedDrafts(userId, workspaceId).length >= MAX_DRAFTS) return null;
    const id = `${DRAFT_PREFIX}${newEntityId()}`;
    draftOwners.set(id, { userId, workspaceId });
    const document = RequestPayload.parse({ name: "Untitled Request", ...fields });
    tabsStore.setState((state) => ({ drafts: { ...state.drafts, [id]: document } }));
    tabActions.open(userId, workspaceId, id);
    saveDrafts(userId, workspaceId);
    return id;
  },

  /**
   * The tab of `fromId` shows `itemId` from now on: a draft saved as that item, or an item someone
   * else deleted that Keep mine brought back under a new id. The item holds the tab's document, so
   * the unsaved one and any conflict mark go; the chosen sections move with the tab.
   */
  moveTab(userId: string, workspaceId: string, fromId: string, itemId: string): void {
    const tabs = tabsOf(userId, workspaceId);
    tabsStore.setState((state) => {
      const subTabs: Record<string, string> = {};
      for (const [key, value] of Object.entries(state.subTabs)) {
        const moves = key === fromId || key.startsWith(`${fromId}:`);
        subTabs[moves ? itemId + key.slice(fromId.length) : key] = value;
      }
      return {
        drafts: without(state.drafts, [fromId]),
        origins: without(state.origins, [fromId]),
        subTabs,
        conflicts: without(state.conflicts, [fromId]),
        conflictEvents: without(state.conflictEvents, [fromId]),
      };
    });
    dropDraftOwners([fromId]);
    if (tabs) {
      const open = tabs.open.map((id) => (id === fromId ? itemId : id));
      setTabs(userId, workspaceId, [...new Set(open)], tabs.active === fromId ? itemId : tabs.active);
    }
    saveDrafts(userId, workspaceId);
  },

  activate(userId: string, workspaceId: string, id: string): void {
    const tabs = tabsOf(userId, workspaceId);
    if (tabs?.open.includes(id)) setTabs(userId, workspaceId, tabs.open, id);
  },

  close(userId: string, workspaceId: string, id: string): void {
    tabActions.closeMany(userId, workspaceId, [id]);
  },

  closeMany(userId: string, workspaceId: string, ids: readonly string[]): void {
    const tabs = tabsOf(userId, workspaceId);
    const closing = new Set(ids.filter((id) => tabs?.open.includes(id)));
    if (!tabs || closing.size === 0) return;
    const open = tabs.open.filter((id) => !closing.has(id));
    let active = tabs.active;
    if (active !== null && closing.has(active)) {
      const at = tabs.open.indexOf(active);
      const right = tabs.open.slice(at + 1).find((id) => !closing.has(id));
      const left = tabs.open.slice(0, at).reverse().find((id) => !closing.has(id));
      active = right ?? left ?? null;
    }
    tabsStore.setState((state) => ({
      drafts: without(state.drafts, closing),
      origins: without(state.origins, closing),
      conflicts: without(state.conflicts, closing),
      conflictEvents: without(state.conflictEvents, closing),
    }));
    const owners = dropDraftOwners(closing);
    setTabs(userId, workspaceId, open, active);
    dropResponseStates(closing);
    saveFor(owners);
  },

  /** Closes the tabs `keep` turns down, except draft tabs and tabs whose conflict waits for the user's choice. */
  retain(userId: string, workspaceId: string, keep: (id: string) => boolean): void {
    const tabs = tabsOf(userId, workspaceId);
    if (!tabs) return;
    const { conflicts } = tabsStore.getState();
    const open = tabs.open.filter((id) => isDraftId(id) || conflicts[id] === true || keep(id));
    if (open.length === tabs.open.length) return;
    const active = tabs.active !== null && open.includes(tabs.active) ? tabs.active : (open[0] ?? null);
    setTabs(userId, workspaceId, open, active);
    dropResponseStates(tabs.open.filter((id) => !open.includes(id)));
  },

  cycle(userId: string, workspaceId: string, step: 1 | -1): void {
    const tabs = tabsOf(userId, workspaceId);
    if (!tabs || tabs.open.length < 2 || tabs.active === null) return;
    const at = tabs.open.indexOf(tabs.active);
    const next = tabs.open[(at + step + tabs.open.length) % tabs.open.length]!;
    setTabs(userId, workspaceId, tabs.open, next);
  },

  /**
   * Stores an unsaved document. Given the item it edits (`base`), the edit is kept on the device for
   * that user and workspace, and measured from the item's saved state: the first edit starts there,
   * and each later one moves the start onto the item as it is now, except for the fields someone
   * else changed against the user's, which stay changed on both sides. While a conflict waits for
   * the user, the document is the user's whole version and its start stays put.
   */
  setDraft(id: string, document: TabDocument, base?: DraftBase): void {
    if (base && !isDraftId(id)) draftOwners.set(id, { ...base.owner, type: base.type });
    tabsStore.setState((state) => {
      const before = state.drafts[id];
      const origin = state.origins[id];
      const saved = state.conflicts[id] ? undefined : base?.saved;
      const nextOrigin = saved === undefined ? origin : before !== undefined && origin !== undefined ? rebaseDraft(origin, before, saved).origin : saved;
      return {
        drafts: { ...state.drafts, [id]: document },
        origins: nextOrigin === undefined ? state.origins : { ...state.origins, [id]: nextOrigin },
      };
    });
    const owner = draftOwners.get(id);
    if (owner) saveDrafts(owner.userId, owner.workspaceId);
  },

  /**
   * A change made to the saved item as well (a rename, a variable a script set): applied to the
   * unsaved document and to the start it is measured from alike, so it counts as nobody's edit.
   */
  applyToDraft(id: string, change: (document: TabDocument) => TabDocument): void {
    const { drafts, origins } = tabsStore.getState();
    const draft = drafts[id];
    if (draft === undefined) return;
    const origin = origins[id];
    tabsStore.setState((state) => ({
      drafts: { ...state.drafts, [id]: change(draft) },
      origins: origin === undefined ? state.origins : { ...state.origins, [id]: change(origin) },
    }));
    const owner = draftOwners.get(id);
    if (owner) saveDrafts(owner.userId, owner.workspaceId);
  },

  /** What an item's unsaved document is measured from, when it turns out to be other than recorded. */
  setOrigin(id: string, origin: TabDocument): void {
    if (tabsStore.getState().drafts[id] === undefined) return;
    tabsStore.setState((state) => ({ origins: { ...state.origins, [id]: origin } }));
    const owner = draftOwners.get(id);
    if (owner) saveDrafts(owner.userId, owner.workspaceId);
  },

  clearDraft(id: string): void {
    tabsStore.setState((state) => ({
      drafts: without(state.drafts, [id]),
      origins: without(state.origins, [id]),
      conflicts: without(state.conflicts, [id]),
      conflictEvents: without(state.conflictEvents, [id]),
    }));
    const owner = draftOwners.get(id);
    if (owner && !isDraftId(id)) draftOwners.delete(id);
    if (owner) saveDrafts(owner.userId, owner.workspaceId);
  },

  setSubTab(id: string, value: string): void {
    tabsStore.setState((state) => ({ subTabs: { ...state.subTabs, [id]: value } }));
  },

  /** Kept on the device with the item's unsaved document, when that is kept. */
  markConflict(id: string, flag: boolean, event?: ConflictEvent): void {
    tabsStore.setState((state) =>
      flag
        ? {
            conflicts: { ...state.conflicts, [id]: true },
            conflictEvents: event ? { ...state.conflictEvents, [id]: event } : state.conflictEvents,
          }
        : { conflicts: without(state.conflicts, [id]), conflictEvents: without(state.conflictEvents, [id]) },
    );
    const owner = draftOwners.get(id);
    if (owner) saveDrafts(owner.userId, owner.workspaceId);
  },
};

/**
 * A workspace the user lost: its tabs, unsaved documents, marks and chosen sections leave memory once
 * the writes already queued for it have run, and nothing more is written, so that whatever the device
 * keeps of it is read afresh if the workspace is listed again. Gives the ids of the tabs and
 * documents that went.
 */
export async function forgetWorkspaceTabs(userId: string, workspaceId: string): Promise<string[]> {
  const key = ownerKey(userId, workspaceId);
  // A write queued while waiting joins the chain; every one of them runs before memory is let go.
  for (let queued = hydrations.get(key); queued !== undefined; ) {
    await queued.catch(() => undefined);
    const next = hydrations.get(key);
    queued = next === queued ? undefined : next;
  }
  const ids = [...new Set([...(tabsOf(userId, workspaceId)?.open ?? []), ...ownedDocuments(userId, workspaceId)])];
  const shown = (subTab: string) => ids.some((id) => subTab === id || subTab.startsWith(`${id}:`));
  dropDraftOwners(ids);
  hydrations.delete(key);
  waitingWrites.delete(key);
  tabsStore.setState((state) => {
    const byWorkspace = { ...state.byWorkspace };
    if (byWorkspace[workspaceId]?.userId === userId) delete byWorkspace[workspaceId];
    return {
      byWorkspace,
      drafts: without(state.drafts, ids),
      origins: without(state.origins, ids),
      subTabs: Object.fromEntries(Object.entries(state.subTabs).filter(([subTab]) => !shown(subTab))),
      conflicts: without(state.conflicts, ids),
      conflictEvents: without(state.conflictEvents, ids),
    };
  });
  return ids;
}

/** Sign-out: every user's tabs, drafts and marks leave memory; what is stored stays for their next sign-in. */
export function resetTabs(): void {
  draftOwners.clear();
  hydrations.clear();
  waitingWrites = new Map();
  tabsStore.setState(initialState());
}

/** The user and workspace a draft is saved for, if it is one. */
export function draftOwner(id: string): StoreOwner | undefined {
  return isDraftId(id) ? draftOwners.get(id) : undefined;
}

/**
 * The unsaved document of a tab as the user sees it: for an item's edit, the fields the user changed
 * on top of the item as saved now (`saved`), so that a change someone else made to another field
 * shows and is kept. While a conflict waits, and without a known start, it is the document as kept.
 */
export function unsavedDocument(id: string, saved: TabDocument | undefined): TabDocument | undefined {
  const { drafts, origins, conflicts } = tabsStore.getState();
  const draft = drafts[id];
  const origin = origins[id];
  if (draft === undefined || origin === undefined || saved === undefined || conflicts[id] || deepEqual(origin, saved)) return draft;
  return rebaseDraft(origin, draft, saved).document;
}

/** The fields of an item's unsaved document that the user and someone else both changed, to different values. */
export function draftClashes(id: string, saved: TabDocument): string[] {
  const { drafts, origins, conflicts } = tabsStore.getState();
  const draft = drafts[id];
  const origin = origins[id];
  if (draft === undefined || origin === undefined || conflicts[id]) return [];
  return draftChanges(origin, draft, saved).clashes;
}

/**
 * Settles once every queued draft write of every user and workspace has run, including writes queued
 * while it waited (a key typed meanwhile): what is in memory by then is on the device.
 */
export async function allDraftsSaved(): Promise<void> {
  for (;;) {
    const waited = [...hydrations.values()];
    await Promise.allSettled(waited);
    const now = [...hydrations.values()];
    if (now.length === waited.length && now.every((write) => waited.includes(write))) return;
  }
}

/** Settles once every draft write queued for the user and workspace has run; rejects when the last of them failed. */
export function draftsSaved(userId: string, workspaceId: string): Promise<void> {
  return hydrations.get(ownerKey(userId, workspaceId)) ?? Promise.resolve();
}

registerSignOutReset("tabs and drafts", resetTabs);
registerRestartWait("tabs and drafts", allDraftsSaved);
