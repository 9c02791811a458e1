import type { EnvironmentPayload } from "@velorn/shared";
import { Globe, Layers, Search } from "lucide-react";
import { useState } from "react";
import { useStore } from "zustand";
import { Button } from "../design/Button";
import { useEditorDocument } from "../editor/use-editor-document";
import { useSyncSnapshot } from "../sync/sync-registry";
import { useWorkbench } from "../workbench/workbench-context";
import { environmentActions, environmentStore, isGlobalsId } from "../workspace/environment-store";
import { ConflictBar } from "./ConflictBar";
import { renameSavedItem } from "../editor/editor-document";
import { ItemNameButton } from "./ItemNameButton";
import { ItemVariableContext } from "./ItemVariableContext";
import { SaveButton } from "./SaveButton";
import { referenceValueInput, VariablesTable } from "./VariablesTable";
import "./item-editors.css";

/** The editor of an environment item, or of the workspace's globals (`itemId` their globals id). */
export function EnvironmentEditor({ itemId }: { itemId: string }) {
  const { store, canEditItems } = useWorkbench();
  const { items } = useSyncSnapshot(store);
  const document = useEditorDocument(store, itemId);
  const activeEnvId = useStore(environmentStore, (state) => state.activeEnvId);
  const [filter, setFilter] = useState("");
  const globals = isGlobalsId(itemId);
  const item = globals ? undefined : items.get(itemId);
  const current = document.current as EnvironmentPayload | undefined;
  if (!current || (!globals && (!item || item.type !== "environment" || (item.deleted && !document.conflict)))) return null;

  // Globals belong to this device, so a viewer of the workspace still edits them.
  const readOnly = !globals && !canEditItems;
  const active = !globals && activeEnvId === itemId;

  return (
    <div className="vn-item-editor" data-testid={`env-editor-${itemId}`}>
      <header className="vn-item-editor__header">
        <span className="vn-item-editor__icon" aria-hidden="true">
          {globals ? <Globe size={16} /> : <Layers size={16} />}
        </span>
        {globals ? (
          <h2 className="vn-item-editor__title">{current.name}</h2>
        ) : (
          <ItemNameButton name={current.name} disabled={readOnly} onRename={(name) => renameSavedItem(store, itemId, name)} testId="env-name" />
        )}
        {!globals &&
          (active ? (
            <span className="vn-item-editor__badge" data-testid="env-active-badge">
              Active
            </span>
          ) : (
            <Button size="sm" variant="ghost" onClick={() => environmentActions.setActive(itemId)} data-testid="env-set-active">
              Set active
            </Button>
          ))}
        <span className="vn-item-editor__spacer" />
        {!readOnly && <SaveButton tabId={itemId} dirty={document.dirty} testId="env-save" waitsForEngine={!globals} />}
      </header>
      <div className="vn-item-editor__panel vn-item-editor__variables">
        {globals && <p className="vn-item-editor__hint">Globals are stored only on this device and are never synced.</p>}
        <label className="vn-env-search">
          <Search size={14} aria-hidden="true" className="vn-env-search__icon" />
          <input
            type="search"
            className="vn-env-search__input"
            placeholder="Search variables"
            aria-label="Search variables"
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
            data-testid="env-search"
          />
        </label>
        <ItemVariableContext itemId={null}>
          <VariablesTable
            variables={current.variables}
            onChange={(variables) => document.update({ variables })}
            testIdPrefix="env"
            readOnly={readOnly}
            filter={filter}
            renderValueInput={referenceValueInput}
          />
        </ItemVariableContext>
      </div>
      {/* At the foot: the name and cells above stay where they are when it appears, since the user may be typing in them. */}
      {!globals && document.conflict && <ConflictBar itemId={itemId} noun="environment" />}
    </div>
  );
}
