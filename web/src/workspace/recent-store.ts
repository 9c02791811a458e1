import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { deviceKeys, readStoredJson, textEntries, writeStoredJson } from "./device-storage";

export const RECENT_LIMIT = 10;

export interface RecentList {
  userId: string;
  ids: string[];
}

/** The requests opened last in each workspace, newest first, of the user who opened them. */
export const recentStore = createStore<{ byWorkspace: Record<string, RecentList> }>(() => ({ byWorkspace: {} }));

function setList(workspaceId: string, list: RecentList): void {
  recentStore.setState((state) => ({ byWorkspace: { ...state.byWorkspace, [workspaceId]: list } }));
}

export const recentActions = {
  load(userId: string, workspaceId: string): void {
    setList(workspaceId, { userId, ids: textEntries(readStoredJson(deviceKeys.recent(userId, workspaceId))).slice(0, RECENT_LIMIT) });
  },

  touch(userId: string, workspaceId: string, requestId: string): void {
    const current = recentStore.getState().byWorkspace[workspaceId];
    const ids = current?.userId === userId ? current.ids : [];
    if (ids[0] === requestId) return;
    const next = [requestId, ...ids.filter((id) => id !== requestId)].slice(0, RECENT_LIMIT);
    setList(workspaceId, { userId, ids: next });
    writeStoredJson(deviceKeys.recent(userId, workspaceId), next);
  },
};

/** The recent list of the workspace for this user; another user's list counts as empty. */
export function recentIds(userId: string, workspaceId: string): string[] {
  const list = recentStore.getState().byWorkspace[workspaceId];
  return list?.userId === userId ? list.ids : [];
}

registerSignOutReset("recent requests", () => recentStore.setState({ byWorkspace: {} }));
