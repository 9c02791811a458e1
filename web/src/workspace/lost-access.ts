import { authStore } from "../account/auth-store";
import { isApiError } from "../api/api-error";
import { getServices } from "../api/services";
import { sharedKeyRing } from "../crypto/key-ring";
import { oauth2TokensKvKey } from "../oauth2/token-store";
import { openLocalStore } from "../platform/local-store";
import { dropResponseStates } from "../requests/response-state";
import { disposeSyncEngine } from "../sync/sync-registry";
import { deviceKeys, removeStored } from "./device-storage";
import { readDraftDocuments } from "./draft-documents";
import { globalsKvKey } from "./environment-store";
import { lostWorkspaceStore, type LostWorkspaceQuestion } from "./lost-workspace-questions";
import { forgetWorkspaceTabs } from "./tabs-store";

export const REMOVE_LOST_WORKSPACE_DATA_QUESTION = "Remove this workspace's unsent changes and history from this device?";

/**
 * Whether the server says, for this workspace alone, that the user has no access: a list that leaves
 * a workspace out may be stale or wrong, while only 403 or 404 for the workspace itself is an answer.
 * Any other reply, failures included, proves nothing.
 */
async function accessConfirmedLost(workspaceId: string): Promise<boolean> {
  try {
    await getServices().api.workspaces.get(workspaceId);
    return false;
  } catch (error) {
    return isApiError(error) && (error.status === 403 || error.status === 404);
  }
}

/**
 * Edits not yet on the server, saved or not, and what only this device ever had: history, globals,
 * request tokens.
 */
async function holdsDeviceOnlyData(userId: string, workspaceId: string): Promise<boolean> {
  try {
    const store = await openLocalStore(userId, getServices().bridge);
    if ((await store.persistence.outbox.peek(workspaceId)).length > 0) return true;
    const unsaved = (await readDraftDocuments(store, workspaceId)).documents;
    if (unsaved.drafts.size > 0 || unsaved.edits.size > 0) return true;
    if ((await store.history.list(workspaceId)).length > 0) return true;
    for (const key of [globalsKvKey(workspaceId), oauth2TokensKvKey(workspaceId)]) if ((await store.kv.get(key)) !== null) return true;
    return false;
  } catch {
    // Unknown is kept: the user decides.
    return true;
  }
}

/**
 * The workspace's keys (zeroed), its sync engine, and its tabs with their unsaved documents and
 * responses in memory; what it keeps on the device is left as it is, to be read afresh if the
 * workspace is listed again.
 */
async function releaseWorkspace(userId: string, workspaceId: string): Promise<void> {
  sharedKeyRing.forget(workspaceId);
  disposeSyncEngine(workspaceId);
  dropResponseStates(await forgetWorkspaceTabs(userId, workspaceId));
}

/** What the device keeps of the workspace, its tabs included; the pins stay. */
async function removeLocalData(userId: string, workspaceId: string): Promise<void> {
  removeStored(deviceKeys.tabs(userId, workspaceId));
  removeStored(deviceKeys.drafts(userId, workspaceId));
  try {
    await (await openLocalStore(userId, getServices().bridge)).forgetWorkspace(workspaceId);
  } catch {
    // The data may already be gone or unreachable; there is nothing more this device can do.
  }
}

/**
 * What this device holds of a workspace the user can no longer open: its keys (zeroed), its sync
 * engine and its local data. The pins stay (the local store keeps them), so that a workspace listed
 * again is checked against the keys accepted before.
 */
export async function forgetWorkspaceLocally(userId: string, workspaceId: string): Promise<void> {
  await releaseWorkspace(userId, workspaceId);
  await removeLocalData(userId, workspaceId);
}

/**
 * The open workspace went missing from the user's list. Only once the server confirms for the
 * workspace itself is anything let go: its keys, engine and what its tabs hold in memory at once, its
 * copy of the server's data too when the device holds nothing of its own for it; unsaved and unsent
 * edits, history, globals and tokens only when the user answers the question for it. Gives whether access was confirmed lost.
 */
export async function settleMissingWorkspace(userId: string, workspaceId: string, name: string): Promise<boolean> {
  if (!(await accessConfirmedLost(workspaceId))) return false;
  if (authStore.getState().user?.id !== userId) return false;
  await releaseWorkspace(userId, workspaceId);
  if (!(await holdsDeviceOnlyData(userId, workspaceId))) {
    await removeLocalData(userId, workspaceId);
    return true;
  }
  const { questions } = lostWorkspaceStore.getState();
  if (!questions.some((question) => question.userId === userId && question.workspaceId === workspaceId)) {
    lostWorkspaceStore.setState({ questions: [...questions, { userId, workspaceId, name }] });
  }
  return true;
}

/**
 * The user's answer. Removing drops everything the device keeps of the workspace but its pins;
 * keeping leaves it all on the device, where it is used again if the workspace is listed for the user
 * again: unsent edits are sent, and the tabs open with their unsaved edits as they were stored.
 */
export async function answerLostWorkspace(question: LostWorkspaceQuestion, remove: boolean): Promise<void> {
  lostWorkspaceStore.setState(({ questions }) => ({ questions: questions.filter((each) => each !== question) }));
  if (remove && authStore.getState().user?.id === question.userId) await removeLocalData(question.userId, question.workspaceId);
}
