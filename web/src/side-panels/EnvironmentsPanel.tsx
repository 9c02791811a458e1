import type { WorkspaceItem } from "@velorn/shared";
import { Check, Globe, Layers, MoreHorizontal, Plus } from "lucide-react";
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import { ConfirmDialog } from "../design/ConfirmDialog";
import { DropdownMenu } from "../design/DropdownMenu";
import { IconButton } from "../design/IconButton";
import type { MenuEntry } from "../design/menu-entries";
import { Skeleton } from "../design/Skeleton";
import { useToast } from "../design/Toast";
import { dialogActions } from "../settings/dialogs-store";
import { useSyncSnapshot } from "../sync/sync-registry";
import { InlineRenameInput } from "../workbench/tree/InlineRenameInput";
import { isUndecryptable, itemName } from "../workbench/tree/item-labels";
import { CANT_DUPLICATE, runTreeAction } from "../workbench/tree/tree-action";
import { useWorkbench } from "../workbench/workbench-context";
import { environmentActions, environmentStore, globalsEnvId } from "../workspace/environment-store";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { PanelEmpty, PanelRow, RowControls } from "./panel-parts";
import { renameSavedItem } from "../editor/editor-document";
import "./side-panels.css";

interface EnvironmentActions {
  toggleActive: () => void;
  export: () => void;
  rename: () => void;
  duplicate: () => void;
  remove: () => void;
}

/** The row menu: activation for every environment, the rest only for one that can be read (and edited). */
export function environmentMenuEntries(active: boolean, readable: boolean, canEdit: boolean, actions: EnvironmentActions): MenuEntry[] {
  const entries: MenuEntry[] = [{ label: active ? "Deactivate" : "Set active", testId: "env-menu-activate", onSelect: actions.toggleActive }];
  if (!readable) return entries;
  entries.push({ label: "Export…", testId: "menu-export", onSelect: actions.export });
  if (!canEdit) return entries;
  entries.push(
    { label: "Rename", testId: "menu-rename", shortcut: "F2", onSelect: actions.rename },
    { label: "Duplicate", testId: "menu-duplicate", onSelect: actions.duplicate },
    { kind: "separator" },
    { label: "Delete", testId: "menu-delete", danger: true, onSelect: actions.remove },
  );
  return entries;
}

/** The workspace's environments and this device's globals; picks the active environment. */
export function EnvironmentsPanel() {
  const { workspace, store, userId, canEditItems } = useWorkbench();
  const toast = useToast();
  const snapshot = useSyncSnapshot(store);
  const activeEnvId = useStore(environmentStore, (state) => state.activeEnvId);
  const activeTab = useStore(tabsStore, (state) => state.byWorkspace[workspace.id]?.active ?? null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<WorkspaceItem | null>(null);

  const environments = useMemo(
    () => store.orderedChildren(null).filter((item) => item.type === "environment"),
    [store, snapshot.items],
  );
  const globalsId = globalsEnvId(workspace.id);
  const open = (id: string) => tabActions.open(userId, workspace.id, id);

  const create = () => {
    const created = runTreeAction(toast, "Couldn't create the environment", () =>
      store.createItem("environment", null, { schemaVersion: 1, name: "New Environment", variables: [] }),
    );
    if (!created) return;
    open(created.id);
    setRenaming(created.id);
  };

  const duplicate = (id: string) => {
    const copy = runTreeAction(toast, "Couldn't duplicate the environment", () => store.duplicate(id));
    if (copy === null) toast(CANT_DUPLICATE, "warning");
    if (copy) open(copy.id);
  };

  const remove = (environment: WorkspaceItem) => {
    setDeleting(null);
    runTreeAction(toast, "Couldn't delete the environment", () => {
      store.remove(environment.id);
      if (environmentStore.getState().activeEnvId === environment.id) environmentActions.setActive(null);
    });
  };

  return (
    <section className="vn-sidebar-panel" aria-label="Environments" data-testid="env-panel">
      <div className="vn-sidebar-panel__header">
        <span>Environments</span>
        {canEditItems && (
          <span className="vn-sidebar-panel__actions">
            <IconButton label="New environment" data-testid="env-new" icon={<Plus size={14} />} onClick={create} />
          </span>
        )}
      </div>
      <div className="vn-panel-list">
        <PanelRow testId="env-globals" selected={activeTab === globalsId} onActivate={() => open(globalsId)}>
          <Globe size={14} className="vn-panel-row__icon" />
          <span className="vn-panel-row__name">Globals</span>
        </PanelRow>
        <div className="vn-panel-list__divider" role="separator" />
        {!snapshot.loaded && (
          <div className="vn-panel-list__skeleton">
            <Skeleton width="70%" />
          </div>
        )}
        {snapshot.loaded && environments.length === 0 && (
          <PanelEmpty testId="env-empty">
            No environments yet. Environments hold variables like <code>{"{{baseUrl}}"}</code> that you can switch between.
          </PanelEmpty>
        )}
        {snapshot.loaded &&
          environments.map((environment) => {
            const readable = !isUndecryptable(environment) && environment.payload !== null;
            const name = itemName(environment);
            const active = environment.id === activeEnvId;
            const editable = canEditItems && readable;
            return (
              <PanelRow
                key={environment.id}
                testId={`env-row-${environment.id}`}
                selected={environment.id === activeTab}
                disabled={!readable}
                className={readable ? undefined : "vn-panel-row--undecryptable"}
                onActivate={() => readable && open(environment.id)}
                onKey={(event) => {
                  if (event.key !== "F2" || !editable) return false;
                  setRenaming(environment.id);
                  return true;
                }}
              >
                <Layers size={14} className="vn-panel-row__icon" />
                {renaming === environment.id ? (
                  <InlineRenameInput
                    initial={name}
                    testId={`env-rename-${environment.id}`}
                    onCommit={(renamed) => {
                      setRenaming(null);
                      renameSavedItem(store, environment.id, renamed);
                    }}
                    onCancel={() => setRenaming(null)}
                  />
                ) : (
                  <span className="vn-panel-row__name">{name}</span>
                )}
                {active && (
                  <span className="vn-panel-row__active" aria-label="Active" title="Active" data-testid="env-active-check">
                    <Check size={14} />
                  </span>
                )}
                <RowControls>
                  <DropdownMenu
                    align="end"
                    // A rename the menu started must keep the focus it took.
                    restoreFocus={false}
                    entries={environmentMenuEntries(active, readable, canEditItems, {
                      toggleActive: () => environmentActions.setActive(active ? null : environment.id),
                      export: () => dialogActions.openExport({ kind: "environment", itemId: environment.id }),
                      rename: () => setRenaming(environment.id),
                      duplicate: () => duplicate(environment.id),
                      remove: () => setDeleting(environment),
                    })}
                    trigger={
                      <IconButton
                        className="vn-panel-row__more"
                        data-testid={`env-menu-${environment.id}`}
                        label={`More actions for ${name}`}
                        tooltip={false}
                        icon={<MoreHorizontal size={14} />}
                      />
                    }
                  />
                </RowControls>
              </PanelRow>
            );
          })}
      </div>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(next) => !next && setDeleting(null)}
        title="Delete environment?"
        message={deleting ? `“${itemName(deleting)}” will be deleted for everyone in this workspace. This can't be undone.` : ""}
        confirmLabel="Delete"
        onConfirm={() => deleting && remove(deleting)}
      />
    </section>
  );
}
