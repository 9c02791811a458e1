/** The web link of an item: it opens the item for anyone who can read the workspace. */
export function webItemLink(apiOrigin: string, workspaceId: string, itemId: string): string {
  return `${apiOrigin.replace(/\/+$/, "")}/app/#/open/${encodeURIComponent(workspaceId)}/${encodeURIComponent(itemId)}`;
}
