/** History entries kept per user and workspace. */
export const HISTORY_LIMIT = 1000;
/** Bytes of a response body that a history entry keeps (as base64, 87,384 characters). */
export const HISTORY_PREVIEW_BYTES = 65_536;

/** The workspace's name as the accepted invitation carried it, sealed, for the wait until the key arrives. */
export const invitedNameKey = (workspaceId: string) => `invitedName.${workspaceId}`;

/**
 * The keys this device accepted for a workspace and for its members, the item versions it accepted
 * and which of them its own operations made. They are no secret and outlive forgetting the workspace,
 * so that a workspace listed again is checked against what was accepted before instead of being met
 * as new: without the versions, any earlier state the server serves would be taken as the newest.
 * The versions and own states are kept an entry per item; the last two keys name the records earlier
 * runs kept them in whole, each read once to move it into the entries.
 */
export const keyPinsKey = (workspaceId: string) => `keyPins.${workspaceId}`;
export const memberKeyPinsKey = (workspaceId: string) => `memberKeyPins.${workspaceId}`;
export const acceptedEnvelopesKey = (workspaceId: string) => `acceptedEnvelopes.${workspaceId}`;
export const ownStatesKey = (workspaceId: string) => `ownStates.${workspaceId}`;

/** The kv keys that belong to one workspace; forgetting the workspace removes them all (the pins above stay). */
export function workspaceKvKeys(workspaceId: string): string[] {
  return [
    `globals.${workspaceId}`,
    `workspaceKeys.${workspaceId}`,
    `drafts.${workspaceId}`,
    `oauth2Tokens.${workspaceId}`,
    invitedNameKey(workspaceId),
  ];
}
