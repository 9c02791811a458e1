// Variable changes reaching the workspace, from scripts and from the add-variable dialog: the active
// environment and the collection through the sync engine (so they are synced), the globals through
// this device's globals store. An open unsaved document of the changed item gets the same change, so
// that saving it later does not undo it.
import { withVariableSet, type ItemPayload, type VariableOp, type VariableRow, type VariableScope } from "@velorn/shared";
import { environmentActions, environmentStore, globalsEnvId } from "../workspace/environment-store";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { activeEnvironment, environmentItem, owningCollection, type WorkspaceStore } from "./item-context";
import { sameOwner } from "../workspace/workspace-owner";
import type { VariableOps } from "./send-pipeline";

type RowsChange = (rows: readonly VariableRow[]) => VariableRow[];
type WithVariables = ItemPayload & { variables?: VariableRow[] };

/** A script's `set` prefers the enabled row of the key, since that is the one its reads saw. */
export function applyVariableOps(rows: readonly VariableRow[], ops: readonly VariableOp[]): VariableRow[] {
  let next = [...rows];
  for (const op of ops) {
    if (op.op === "unset") {
      next = next.filter((row) => row.key !== op.key);
      continue;
    }
    const enabled = next.findIndex((row) => row.key === op.key && row.enabled);
    next = enabled === -1 ? withVariableSet(next, op.key, op.value) : next.map((row, at) => (at === enabled ? { ...row, value: op.value } : row));
  }
  return next;
}

function changeDraftRows(tabId: string, change: RowsChange): void {
  tabActions.applyToDraft(tabId, (document) => {
    const rows = (document as WithVariables).variables;
    return rows ? ({ ...document, variables: change(rows) } as ItemPayload) : document;
  });
}

/** Changes a live item's variable rows; false when it is gone or holds no rows. */
function changeItemRows(store: WorkspaceStore, itemId: string | undefined, change: RowsChange): boolean {
  const item = itemId === undefined ? undefined : store.get(itemId);
  const payload = item?.payload as WithVariables | null | undefined;
  if (!item || item.deleted || !payload?.variables) return false;
  store.updatePayload(item.id, { ...payload, variables: change(payload.variables) } as ItemPayload);
  changeDraftRows(item.id, change);
  return true;
}

async function changeGlobals(workspaceId: string, change: RowsChange): Promise<void> {
  await environmentActions.changeGlobals(change);
  changeDraftRows(globalsEnvId(workspaceId), change);
}

/**
 * Where a send's variable changes belong: the workspace and the environment its scripts read their
 * variables from, taken when the send starts. The user may have moved on by the time it ends.
 */
export interface VariableTarget {
  userId: string;
  workspaceId: string;
  environmentId: string | null;
}

export function variableTargetOf(store: WorkspaceStore): VariableTarget {
  return { userId: store.userId, workspaceId: store.workspaceId, environmentId: activeEnvironment(store)?.id ?? null };
}

/**
 * Applies a send's changes to the workspace it started in. Resolves to the notes of changes that
 * could not go there: the globals on this device are held only for the workspace on screen.
 */
export async function applyScriptVariableOps(store: WorkspaceStore, itemId: string, ops: VariableOps, target: VariableTarget): Promise<string[]> {
  const byOps = (list: readonly VariableOp[]) => (rows: readonly VariableRow[]) => applyVariableOps(rows, list);
  if (ops.environment.length > 0) changeItemRows(store, environmentItem(store, target.environmentId)?.id, byOps(ops.environment));
  if (ops.collection.length > 0) changeItemRows(store, owningCollection(store, itemId)?.id, byOps(ops.collection));
  if (ops.globals.length === 0) return [];
  if (!sameOwner(environmentStore.getState().owner, target)) {
    return ["Changes to the globals were dropped: the send ended after its workspace was left."];
  }
  await changeGlobals(target.workspaceId, byOps(ops.globals));
  return [];
}

/**
 * Sets one variable in a scope the item sees: the globals, the active environment or the item's
 * collection (`itemId` null: none). Resolves to whether anything was written.
 */
export async function setVariableInScope(
  store: WorkspaceStore,
  workspaceId: string,
  itemId: string | null,
  scope: VariableScope,
  key: string,
  value: string,
): Promise<boolean> {
  const change: RowsChange = (rows) => withVariableSet(rows, key, value);
  switch (scope) {
    case "global":
      await changeGlobals(workspaceId, change);
      return true;
    case "environment":
      return changeItemRows(store, activeEnvironment(store)?.id, change);
    case "collection":
      return changeItemRows(store, itemId === null ? undefined : owningCollection(store, itemId)?.id, change);
    case "local":
      return false;
  }
}
