import { createStore } from "zustand/vanilla";
import type { PendingLink } from "./app-item-link";

// A shared item link waits here, for the life of the window, until a workspace can open it.
export const PENDING_LINK_KEY = "vn.pendingLink";

export function readPendingLink(): PendingLink | null {
  try {
    const text = sessionStorage.getItem(PENDING_LINK_KEY);
    if (text === null) return null;
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null) return null;
    const { workspaceId, itemId } = stored as Record<string, unknown>;
    return typeof workspaceId === "string" && typeof itemId === "string" ? { workspaceId, itemId } : null;
  } catch {
    return null;
  }
}

export const pendingLinkStore = createStore<{ link: PendingLink | null }>(() => ({ link: readPendingLink() }));

export function setPendingLink(link: PendingLink | null): void {
  pendingLinkStore.setState({ link });
  try {
    if (link) sessionStorage.setItem(PENDING_LINK_KEY, JSON.stringify(link));
    else sessionStorage.removeItem(PENDING_LINK_KEY);
  } catch {
    // The link still waits in memory for this page.
  }
}
