// Scripts' variable changes reaching the workspace: the active environment and the collection
// through the sync engine (so they are synced), the globals through this device's globals store.
import { newEntityId, type ItemPayload, type VariableOp, type VariableRow } from "@velorn/shared";
import { environmentActions, environmentStore } from "../workspace/environment-store";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { activeEnvironment, owningCollection, type WorkspaceStore } from "./item-context";
import type { VariableOps } from "./send-pipeline";

export function applyVariableOps(rows: readonly VariableRow[], ops: readonly VariableOp[]): VariableRow[] {
  let next = [...rows];
  for (const op of ops) {
    if (op.op === "unset") {
      next = next.filter((row) => row.key !== op.key);
      continue;
    }
    const enabled = next.findIndex((row) => row.key === op.key && row.enabled);
    const target = enabled !== -1 ? enabled : next.findIndex((row) => row.key === op.key);
    if (target === -1) next.push({ id: newEntityId(), key: op.key, value: op.value, description: "", enabled: true, secret: false });
    else next[target] = { ...next[target]!, value: op.value, enabled: true };
  }
  return next;
}

function applyToItem(store: WorkspaceStore, itemId: string | undefined, ops: readonly VariableOp[]): void {
  if (itemId === undefined || ops.length === 0) return;
  const item = store.get(itemId);
  const payload = item?.payload as (ItemPayload & { variables?: VariableRow[] }) | null | undefined;
  if (!payload?.variables) return;
  store.updatePayload(itemId, { ...payload, variables: applyVariableOps(payload.variables, ops) } as ItemPayload);
  const draft = tabsStore.getState().drafts[itemId] as (ItemPayload & { variables?: VariableRow[] }) | undefined;
  if (draft?.variables) tabActions.setDraft(itemId, { ...draft, variables: applyVariableOps(draft.variables, ops) } as ItemPayload);
}

export async function applyScriptVariableOps(store: WorkspaceStore, itemId: string, ops: VariableOps): Promise<void> {
  applyToItem(store, activeEnvironment(store)?.id, ops.environment);
  applyToItem(store, owningCollection(store, itemId)?.id, ops.collection);
  if (ops.globals.length > 0) {
    await environmentActions.saveGlobals(applyVariableOps(environmentStore.getState().globals.variables, ops.globals));
  }
}
