export interface PendingLink {
  workspaceId: string;
  itemId: string;
}

const APP_ITEM_LINK = /^velorn:\/\/open\/([^/?#]+)\/([^/?#]+)\/?$/;

/** Reads a shared item link ("velorn://open/<workspaceId>/<itemId>"); null for anything else. */
export function parseAppItemLink(url: string): PendingLink | null {
  const match = APP_ITEM_LINK.exec(url);
  if (!match) return null;
  try {
    const workspaceId = decodeURIComponent(match[1] ?? "");
    const itemId = decodeURIComponent(match[2] ?? "");
    return workspaceId && itemId ? { workspaceId, itemId } : null;
  } catch {
    return null;
  }
}
