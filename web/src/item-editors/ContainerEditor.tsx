import type { CollectionPayload, FolderPayload, RequestAuth } from "@velorn/shared";
import { Folder, Library } from "lucide-react";
import { useStore } from "zustand";
import { Tabs } from "../design/Tabs";
import { useEditorDocument } from "../editor/use-editor-document";
import { AuthPanel } from "../request-editor/auth/AuthPanel";
import { ScriptsPanel, ScriptsTabLabel } from "../request-editor/scripts/ScriptsPanel";
import { effectiveAuth, itemContext } from "../requests/item-context";
import { useSyncSnapshot } from "../sync/sync-registry";
import { useWorkbench } from "../workbench/workbench-context";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { ConflictBar } from "./ConflictBar";
import { DescriptionSection } from "./DescriptionSection";
import { renameSavedItem } from "../editor/editor-document";
import { ItemNameButton } from "./ItemNameButton";
import { ItemVariableContext } from "./ItemVariableContext";
import { SaveButton } from "./SaveButton";
import { countedVariables } from "./variable-counts";
import { referenceValueInput, VariablesTable } from "./VariablesTable";
import "./item-editors.css";

type ContainerSection = "overview" | "auth" | "scripts" | "variables";
type ContainerDocument = CollectionPayload | FolderPayload;

function sectionOf(stored: string | undefined, collection: boolean): ContainerSection {
  if (stored === "auth" || stored === "scripts") return stored;
  return stored === "variables" && collection ? "variables" : "overview";
}

/** The editor of a collection or a folder. */
export function ContainerEditor({ itemId }: { itemId: string }) {
  const { store, userId, workspace, canEditItems } = useWorkbench();
  const { items } = useSyncSnapshot(store);
  const item = items.get(itemId);
  const document = useEditorDocument(store, itemId);
  const stored = useStore(tabsStore, (state) => state.subTabs[itemId]);
  const current = document.current as ContainerDocument | undefined;
  if (!item || (item.type !== "collection" && item.type !== "folder") || (item.deleted && !document.conflict) || !current) return null;

  const collection = item.type === "collection";
  const readOnly = !canEditItems;
  const section = sectionOf(stored, collection);
  const update = (patch: Partial<ContainerDocument>) => document.update(patch);
  const openTab = (id: string) => tabActions.open(userId, workspace.id, id);
  const variables = collection ? (current as CollectionPayload).variables : [];

  const tabs = [
    { value: "overview" as const, label: "Overview", testId: "container-tab-overview" },
    { value: "auth" as const, label: "Authorization", testId: "container-tab-auth" },
    { value: "scripts" as const, label: <ScriptsTabLabel scripts={current.scripts} />, testId: "container-tab-scripts" },
    ...(collection ? [{ value: "variables" as const, label: "Variables", count: countedVariables(variables), testId: "container-tab-variables" }] : []),
  ];

  return (
    <ItemVariableContext itemId={itemId}>
      <div className="vn-item-editor" data-testid={`container-editor-${itemId}`}>
        <header className="vn-item-editor__header">
          <span className="vn-item-editor__icon" aria-hidden="true">
            {collection ? <Library size={16} /> : <Folder size={16} />}
          </span>
          <ItemNameButton name={current.name} disabled={readOnly} onRename={(name) => renameSavedItem(store, itemId, name)} testId="container-name" />
          <span className="vn-item-editor__spacer" />
          {!readOnly && <SaveButton tabId={itemId} dirty={document.dirty} testId="container-save" />}
        </header>
        <div className="vn-item-editor__tabs">
          <Tabs value={section} onChange={(value) => tabActions.setSubTab(itemId, value)} items={tabs} ariaLabel={collection ? "Collection sections" : "Folder sections"} />
        </div>
        <div className="vn-item-editor__panel">
          {section === "overview" && <DescriptionSection description={current.description} onChange={(description) => update({ description })} readOnly={readOnly} />}
          {section === "auth" && (
            <AuthPanel
              auth={current.auth}
              onChange={(auth: RequestAuth) => update({ auth } as Partial<ContainerDocument>)}
              allowInherit={!collection}
              resolved={effectiveAuth(itemContext(store, itemId), current.auth)}
              onOpenSource={openTab}
              readOnly={readOnly}
              itemId={itemId}
            />
          )}
          {section === "scripts" && <ScriptsPanel tabId={itemId} scripts={current.scripts} onChange={(scripts) => update({ scripts })} readOnly={readOnly} />}
          {section === "variables" && (
            <div className="vn-item-editor__variables">
              <p className="vn-item-editor__hint">
                Collection variables are shared with everyone in this workspace and can be used in every request of this collection as <code>{"{{name}}"}</code>.
                Environment variables with the same name take precedence.
              </p>
              <VariablesTable
                variables={variables}
                onChange={(rows) => update({ variables: rows } as Partial<CollectionPayload>)}
                testIdPrefix="colvars"
                readOnly={readOnly}
                renderValueInput={referenceValueInput}
              />
            </div>
          )}
        </div>
        {/* At the foot: the name, description and cells above stay where they are when it appears, since the user may be typing in them. */}
        {document.conflict && <ConflictBar itemId={itemId} noun={item.type} />}
      </div>
    </ItemVariableContext>
  );
}
