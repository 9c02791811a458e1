// The per-user, per-workspace state kept in the web view's local storage. Storage that cannot be read
// or written (disabled, over quota) counts as empty and writes are skipped: this state is a
// convenience, never the only copy of anything that matters.

export const deviceKeys = {
  tabs: (userId: string, workspaceId: string) => `vn.tabs.${userId}.${workspaceId}`,
  /** Only the ids of the drafts, in order; their contents live in the user's encrypted local store. */
  drafts: (userId: string, workspaceId: string) => `vn.drafts.${userId}.${workspaceId}`,
  activeEnv: (userId: string, workspaceId: string) => `vn.activeEnv.${userId}.${workspaceId}`,
  legacyGlobals: (userId: string, workspaceId: string) => `vn.globals.${userId}.${workspaceId}`,
  recent: (userId: string, workspaceId: string) => `vn.recent.${userId}.${workspaceId}`,
};

/** The stored JSON value, or undefined when absent, unreadable or not JSON. */
export function readStoredJson(key: string): unknown {
  try {
    const text = localStorage.getItem(key);
    return text === null ? undefined : (JSON.parse(text) as unknown);
  } catch {
    return undefined;
  }
}

export function writeStoredJson(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Skipped; see above.
  }
}

export function removeStored(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // Skipped; see above.
  }
}

/** The text entries of a stored list; anything that is not a list gives none. */
export function textEntries(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : [];
}
