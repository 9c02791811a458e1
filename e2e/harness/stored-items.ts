// What the server holds of a request, opened on the test's side with the workspace's key.
import { openItemPayload, payloadSchemas, type RequestPayload, type WorkspaceItemDto, type WorkspaceKeyLookup } from "@velorn/shared";

/**
 * The request's payload as stored: sealed for the state the server holds it in (what the app writes),
 * or, for an item nobody has written since it was seeded, in the form without a state.
 */
export function storedRequestPayload(workspaceId: string, keyRing: WorkspaceKeyLookup, item: WorkspaceItemDto): RequestPayload {
  const context = { workspaceId, itemId: item.id, type: item.type, keyRing };
  try {
    return openItemPayload({ ...context, state: { version: item.version, parentId: item.parentId } }, item.payload!, payloadSchemas.request) as RequestPayload;
  } catch {
    return openItemPayload(context, item.payload!, payloadSchemas.request) as RequestPayload;
  }
}
