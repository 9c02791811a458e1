/** History entries kept per user and workspace. */
export const HISTORY_LIMIT = 1000;
/** Bytes of a response body that a history entry keeps (as base64, 87,384 characters). */
export const HISTORY_PREVIEW_BYTES = 65_536;

export const acceptedEnvelopesKey = (workspaceId: string) => `acceptedEnvelopes.${workspaceId}`;

/** The keys this device accepted for a workspace and for its members. */
export const keyPinsKey = (workspaceId: string) => `keyPins.${workspaceId}`;
export const memberKeyPinsKey = (workspaceId: string) => `memberKeyPins.${workspaceId}`;

/** The kv keys that belong to one workspace; forgetting the workspace removes them all. */
export function workspaceKvKeys(workspaceId: string): string[] {
  return [
    `globals.${workspaceId}`,
    `workspaceKeys.${workspaceId}`,
    `drafts.${workspaceId}`,
    `oauth2Tokens.${workspaceId}`,
    keyPinsKey(workspaceId),
    memberKeyPinsKey(workspaceId),
    acceptedEnvelopesKey(workspaceId),
  ];
}
