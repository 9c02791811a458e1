// The last opened workspace per user: a bare id in local storage; unreadable counts as none.
import { lastWorkspaceKey } from "./workbench-constants";

export function readLastWorkspace(userId: string): string | null {
  try {
    return localStorage.getItem(lastWorkspaceKey(userId));
  } catch {
    return null;
  }
}

export function rememberLastWorkspace(userId: string, workspaceId: string): void {
  try {
    localStorage.setItem(lastWorkspaceKey(userId), workspaceId);
  } catch {
    // A convenience only.
  }
}
