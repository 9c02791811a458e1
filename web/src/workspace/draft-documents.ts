import { RequestPayload } from "@velorn/shared";
import { openLocalStore } from "../platform/local-store";
import { getServices } from "../api/services";

/** The per-user key of the local store's kv table that holds a workspace's draft requests. */
export const draftsKvKey = (workspaceId: string) => `drafts.${workspaceId}`;

/** The entries of a stored drafts object that are draft ids holding a valid request; anything else gives none. */
export function parseDrafts(text: string | null): Map<string, RequestPayload> {
  const drafts = new Map<string, RequestPayload>();
  if (text === null) return drafts;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return drafts;
  }
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return drafts;
  for (const [id, value] of Object.entries(stored)) {
    if (!id.startsWith("draft:")) continue;
    const parsed = RequestPayload.safeParse(value);
    if (parsed.success) drafts.set(id, parsed.data);
  }
  return drafts;
}

/** The drafts kept for the user and workspace; none when the store cannot be read. */
export async function loadDraftDocuments(userId: string, workspaceId: string): Promise<Map<string, RequestPayload>> {
  try {
    return parseDrafts(await (await openLocalStore(userId, getServices().bridge)).kv.get(draftsKvKey(workspaceId)));
  } catch {
    return new Map();
  }
}

export async function saveDraftDocuments(userId: string, workspaceId: string, drafts: Record<string, unknown>): Promise<void> {
  const store = await openLocalStore(userId, getServices().bridge);
  await store.kv.set(draftsKvKey(workspaceId), JSON.stringify(drafts));
}
