// How the device names the request row a file was picked for. The host approves a picked file for
// that row alone, so a path synced in another request (another member's, a copy, an import) does
// not send the file until the user picks it for that request.

/** The request a file row belongs to: its workspace and its tab (a saved item's id, or a draft's). */
export interface FileOwner {
  workspaceId: string;
  requestId: string;
}

/**
 * The host's name for one file row: a form-data row by its id, or the binary body (`rowId` null).
 * JSON keeps the three parts apart whatever texts they hold.
 */
export function fileRowKey(owner: FileOwner, rowId: string | null): string {
  return JSON.stringify([owner.workspaceId, owner.requestId, rowId]);
}
