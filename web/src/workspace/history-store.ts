import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { openLocalStore } from "../platform/local-store";
import { HISTORY_LIMIT } from "../platform/local-store-limits";
import type { HistoryEntry, HistoryListing } from "../platform/history-entry";
import { sameOwner, type StoreOwner } from "./workspace-owner";
import { getServices } from "../api/services";

export interface HistoryState {
  owner: StoreOwner | null;
  /** Newest first; each entry's kept body stays in the local store until the entry is opened. */
  entries: HistoryListing[];
  loaded: boolean;
}

const initialState = (): HistoryState => ({ owner: null, entries: [], loaded: false });

export const historyStore = createStore<HistoryState>(initialState);

async function quietly(action: () => Promise<void>): Promise<void> {
  try {
    await action();
  } catch {
    // The list stays as the user sees it.
  }
}

export const historyActions = {
  async load(userId: string, workspaceId: string): Promise<void> {
    const owner = { userId, workspaceId };
    historyStore.setState({ owner, entries: [], loaded: false });
    let entries: HistoryListing[] = [];
    try {
      entries = await (await openLocalStore(userId, getServices().bridge)).history.listings(workspaceId);
    } catch {
      entries = [];
    }
    if (sameOwner(historyStore.getState().owner, owner)) historyStore.setState({ entries, loaded: true });
  },

  async record(userId: string, entry: HistoryEntry): Promise<void> {
    const { owner, entries } = historyStore.getState();
    if (sameOwner(owner, { userId, workspaceId: entry.workspaceId })) {
      const { responseBodyPreview: _kept, ...listing } = entry;
      historyStore.setState({ entries: [listing, ...entries].slice(0, HISTORY_LIMIT) });
    }
    await quietly(async () => (await openLocalStore(userId, getServices().bridge)).history.add(entry));
  },

  /** The entry's kept body, read from the local store. */
  async preview(userId: string, entryId: string): Promise<string | null> {
    return (await openLocalStore(userId, getServices().bridge)).history.preview(entryId);
  },

  async remove(userId: string, entryId: string): Promise<void> {
    historyStore.setState((state) => ({ entries: state.entries.filter((entry) => entry.id !== entryId) }));
    await quietly(async () => (await openLocalStore(userId, getServices().bridge)).history.remove(entryId));
  },

  async clear(userId: string, workspaceId: string): Promise<void> {
    if (sameOwner(historyStore.getState().owner, { userId, workspaceId })) historyStore.setState({ entries: [] });
    await quietly(async () => (await openLocalStore(userId, getServices().bridge)).history.clear(workspaceId));
  },
};

registerSignOutReset("request history", () => historyStore.setState(initialState()));
