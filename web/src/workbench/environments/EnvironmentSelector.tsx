import { Eye } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { IconButton } from "../../design/IconButton";
import { Select } from "../../design/Select";
import { useSyncSnapshot } from "../../sync/sync-registry";
import { environmentActions, environmentStore, globalsEnvId } from "../../workspace/environment-store";
import { tabActions } from "../../workspace/tabs-store";
import { itemName } from "../tree/item-labels";
import { useWorkbench } from "../workbench-context";
import { EnvironmentQuickLook } from "./EnvironmentQuickLook";
import "./environments.css";

const NONE = "__none__";

/** The header's choice of active environment, with a look at the variables a send would see. */
export function EnvironmentSelector() {
  const { store, userId, workspace } = useWorkbench();
  useSyncSnapshot(store);
  const activeEnvId = useStore(environmentStore, (state) => state.activeEnvId);
  const [open, setOpen] = useState(false);
  const container = useRef<HTMLDivElement | null>(null);

  const environments = store.orderedChildren(null).filter((item) => item.type === "environment" && !item.deleted);
  const options = [
    { value: NONE, label: "No Environment", testId: "header-env-option-none" },
    ...environments.map((item) => ({ value: item.id, label: itemName(item), testId: `header-env-option-${item.id}` })),
  ];
  const value = environments.some((item) => item.id === activeEnvId) ? activeEnvId! : NONE;

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!container.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  const openTab = (itemId: string, subTab?: string) => {
    tabActions.open(userId, workspace.id, itemId);
    if (subTab) tabActions.setSubTab(itemId, subTab);
  };

  return (
    <div className="vn-env-selector" ref={container}>
      <Select
        value={value}
        options={options}
        width={200}
        ariaLabel="Active environment"
        testId="header-env-select"
        onChange={(next) => environmentActions.setActive(next === NONE ? null : next)}
      />
      <IconButton
        label="Environment quick look"
        icon={<Eye size={16} />}
        aria-expanded={open}
        data-testid="header-env-quicklook"
        onClick={() => setOpen((current) => !current)}
      />
      {open && <EnvironmentQuickLook close={() => setOpen(false)} openTab={openTab} globalsId={globalsEnvId(workspace.id)} />}
    </div>
  );
}
