import type { VariableRow } from "@velorn/shared";
import { useStore } from "zustand";
import { Button } from "../../design/Button";
import { Tooltip } from "../../design/Tooltip";
import { activeEnvironment, owningCollection } from "../../requests/item-context";
import { useSyncSnapshot } from "../../sync/sync-registry";
import { environmentStore } from "../../workspace/environment-store";
import { tabsStore } from "../../workspace/tabs-store";
import { itemName } from "../tree/item-labels";
import { useWorkbench } from "../workbench-context";

export interface EnvironmentQuickLookProps {
  close: () => void;
  openTab: (itemId: string, subTab?: string) => void;
  globalsId: string;
}

type Scope = "environment" | "collection" | "globals";

interface Section {
  scope: Scope;
  title: string;
  rows: VariableRow[];
  /** What Edit opens; none without a target. */
  target?: { itemId: string; subTab?: string };
  /** Shown in place of the list when there is nothing to list from. */
  absent?: string;
}

const SECRET_MASK = "••••••";
const listed = (rows: readonly VariableRow[]) => rows.filter((row) => row.enabled && row.key !== "");
const variablesOf = (payload: unknown): VariableRow[] => (payload as { variables?: VariableRow[] } | null)?.variables ?? [];

/** The variables a send from the active tab would see, by scope, each with a way to edit them. */
export function EnvironmentQuickLook({ close, openTab, globalsId }: EnvironmentQuickLookProps) {
  const { store, workspace, userId } = useWorkbench();
  useSyncSnapshot(store);
  useStore(environmentStore, (state) => state.activeEnvId);
  const globals = useStore(environmentStore, (state) => state.globals);
  const strip = useStore(tabsStore, (state) => state.byWorkspace[workspace.id]);
  const activeTab = strip?.userId === userId ? strip.active : null;

  const environment = activeEnvironment(store);
  const collection = activeTab === null ? undefined : owningCollection(store, activeTab);
  const sections: Section[] = [
    environment
      ? { scope: "environment", title: itemName(environment), rows: listed(variablesOf(environment.payload)), target: { itemId: environment.id } }
      : { scope: "environment", title: "Environment", rows: [], absent: "No environment selected." },
    ...(collection
      ? [
          {
            scope: "collection" as const,
            title: `${itemName(collection)} (collection)`,
            rows: listed(variablesOf(collection.payload)),
            target: { itemId: collection.id, subTab: "variables" },
          },
        ]
      : []),
    { scope: "globals", title: "Globals", rows: listed(globals.variables), target: { itemId: globalsId } },
  ];

  return (
    <div className="vn-env-quicklook" role="dialog" aria-label="Variables" data-testid="env-quicklook">
      {sections.map((section) => (
        <section key={section.scope} className="vn-env-quicklook__section" data-testid={`env-quicklook-${section.scope}`}>
          <header className="vn-env-quicklook__header">
            <span className="vn-env-quicklook__title">{section.title}</span>
            {section.target && (
              <Button
                size="sm"
                variant="ghost"
                data-testid={`env-quicklook-edit-${section.scope}`}
                onClick={() => {
                  openTab(section.target!.itemId, section.target!.subTab);
                  close();
                }}
              >
                Edit
              </Button>
            )}
          </header>
          {section.absent ? (
            <div className="vn-env-quicklook__empty">{section.absent}</div>
          ) : section.rows.length === 0 ? (
            <div className="vn-env-quicklook__empty">No variables.</div>
          ) : (
            <dl className="vn-env-quicklook__rows">
              {section.rows.map((row) => (
                <div key={row.id} className="vn-env-quicklook__row" data-testid={`env-quicklook-row-${section.scope}-${row.key}`}>
                  {row.secret ? (
                    <dt className="vn-env-quicklook__key">{row.key}</dt>
                  ) : (
                    <Tooltip content={row.key}>
                      <dt className="vn-env-quicklook__key">{row.key}</dt>
                    </Tooltip>
                  )}
                  <dd className="vn-env-quicklook__value vn-mono">{row.secret ? SECRET_MASK : row.value}</dd>
                </div>
              ))}
            </dl>
          )}
        </section>
      ))}
    </div>
  );
}
