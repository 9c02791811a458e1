import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { openLocalStore } from "../platform/local-store";
import { HISTORY_LIMIT } from "../platform/local-store-limits";
import type { HistoryEntry } from "../platform/history-entry";
import { sameOwner, type StoreOwner } from "./workspace-owner";
import { getServices } from "../api/services";

export interface HistoryState {
  owner: StoreOwner | null;
  /** Newest first. */
  entries: HistoryEntry[];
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
    let entries: HistoryEntry[] = [];
    try {
      entries = await (await openLocalStore(userId, getServices().bridge)).history.list(workspaceId);
    } catch {
      entries = [];
    }
    if (sameOwner(historyStore.getState().owner, owner)) historyStore.setState({ entries, loaded: true });
  },

  async record(userId: string, entry: HistoryEntry): Promise<void> {
    const { owner, entries } = historyStore.getState();
    if (sameOwner(owner, { userId, workspaceId: entry.workspaceId })) {
      historyStore.setState({ entries: [entry, ...entries].slice(0, HISTORY_LIMIT) });
    }
    await quietly(async () => (await openLocalStore(userId, getServices().bridge)).history.add(entry));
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
