export interface PendingLink {
  workspaceId: string;
  itemId: string;
}

/** The deep link that opens an item in the app: "velorn://open/<workspaceId>/<itemId>". */
export function buildAppItemLink({ workspaceId, itemId }: PendingLink): string {
  return `velorn://open/${encodeURIComponent(workspaceId)}/${encodeURIComponent(itemId)}`;
}

/** The web link of an item, which the app's own pages route through /open/… */
export function buildWebItemLink(apiOrigin: string, { workspaceId, itemId }: PendingLink): string {
  return `${apiOrigin.replace(/\/+$/, "")}/app/#/open/${encodeURIComponent(workspaceId)}/${encodeURIComponent(itemId)}`;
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
