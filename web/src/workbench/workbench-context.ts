import type { WorkspaceDto } from "@velorn/shared";
import { createContext, useContext } from "react";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";

export interface WorkbenchContextValue {
  workspace: WorkspaceDto;
  workspaces: WorkspaceDto[];
  store: WorkspaceSyncEngine;
  userId: string;
  canEditItems: boolean;
  canManageWorkspace: boolean;
  appVersion: string;
  openSettings: () => void;
}

export const WorkbenchContext = createContext<WorkbenchContextValue | null>(null);

export function useWorkbench(): WorkbenchContextValue {
  const context = useContext(WorkbenchContext);
  if (!context) throw new Error("useWorkbench must be used inside the workbench");
  return context;
}
