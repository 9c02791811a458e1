import type { VariableScope } from "@velorn/shared";
import { useMemo, useState, type ReactNode } from "react";
import { useStore } from "zustand";
import { VariableContextProvider, type VariableContextValue } from "../editor/variable-context";
import { activeEnvironment, owningCollection, variableLookupForItem, type WorkspaceStore } from "../requests/item-context";
import { setVariableInScope } from "../requests/variable-ops";
import { useSyncSnapshot } from "../sync/sync-registry";
import { itemName } from "../workbench/tree/item-labels";
import { useWorkbench } from "../workbench/workbench-context";
import { environmentStore, globalsEnvId } from "../workspace/environment-store";
import { tabActions } from "../workspace/tabs-store";
import { AddVariableDialog, type AddVariableTarget } from "./AddVariableDialog";

/** Where a new variable can go from an item's editor, in the order the dialog offers them. */
export function addVariableTargets(store: WorkspaceStore, itemId: string | null, canEditItems: boolean): AddVariableTarget[] {
  const targets: AddVariableTarget[] = [];
  const environment = canEditItems ? activeEnvironment(store) : undefined;
  if (environment) targets.push({ scope: "environment", label: `Environment · ${itemName(environment)}` });
  const collection = canEditItems && itemId !== null ? owningCollection(store, itemId) : undefined;
  if (collection) targets.push({ scope: "collection", label: `Collection · ${itemName(collection)}` });
  targets.push({ scope: "global", label: "Globals" });
  return targets;
}

export interface ItemVariableContextProps {
  itemId: string | null;
  children: ReactNode;
}

/**
 * The variables an item's fields see, with the ways out of a `{{name}}` card: open the scope that
 * defines it, or add a missing one to a scope the item sees.
 */
export function ItemVariableContext({ itemId, children }: ItemVariableContextProps) {
  const { store, workspace, userId, canEditItems } = useWorkbench();
  const { items } = useSyncSnapshot(store);
  const activeEnvId = useStore(environmentStore, (state) => state.activeEnvId);
  const globals = useStore(environmentStore, (state) => state.globals);
  const [adding, setAdding] = useState<{ name: string; targets: AddVariableTarget[] } | null>(null);

  const value = useMemo<VariableContextValue>(() => {
    const open = (id: string) => tabActions.open(userId, workspace.id, id);
    return {
      lookup: variableLookupForItem(store, itemId ?? ""),
      onEdit: (scope: VariableScope) => {
        if (scope === "environment") {
          const environment = activeEnvironment(store);
          if (environment) open(environment.id);
        } else if (scope === "collection") {
          const collection = itemId === null ? undefined : owningCollection(store, itemId);
          if (!collection) return;
          tabActions.setSubTab(collection.id, "variables");
          open(collection.id);
        } else if (scope === "global") {
          open(globalsEnvId(workspace.id));
        }
      },
      onAdd: (name: string) => setAdding({ name, targets: addVariableTargets(store, itemId, canEditItems) }),
    };
    // `items`, `activeEnvId` and `globals` are read through the store; they are listed so that the
    // lookup is built again when any of them changes.
  }, [store, itemId, items, activeEnvId, globals, userId, workspace.id, canEditItems]);

  return (
    <VariableContextProvider value={value}>
      {children}
      {adding && (
        <AddVariableDialog
          name={adding.name}
          targets={adding.targets}
          onAdd={(scope, name, text) => void setVariableInScope(store, workspace.id, itemId, scope, name, text)}
          onClose={() => setAdding(null)}
        />
      )}
    </VariableContextProvider>
  );
}
