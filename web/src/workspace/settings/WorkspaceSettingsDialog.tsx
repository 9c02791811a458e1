import type { WorkspaceDto } from "@velorn/shared";
import { useEffect, useState } from "react";
import { Dialog } from "../../design/Dialog";
import { Tabs } from "../../design/Tabs";
import { canManageWorkspace } from "../roles";
import { WorkspaceGeneralTab } from "./WorkspaceGeneralTab";
import { WorkspaceInvitesTab } from "./WorkspaceInvitesTab";
import { WorkspaceMembersTab } from "./WorkspaceMembersTab";
import "./workspace-settings.css";

export type SettingsTab = "general" | "members" | "invites";

export interface WorkspaceSettingsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  workspace: WorkspaceDto;
  /** Opens the export of the whole workspace, once this dialog has closed. */
  onExport: () => void;
  /** The tab it opens on; General unless the caller came for another. */
  initialTab?: SettingsTab;
}

export function WorkspaceSettingsDialog({ open, onOpenChange, workspace, onExport, initialTab = "general" }: WorkspaceSettingsDialogProps) {
  const [tab, setTab] = useState<SettingsTab>(initialTab);
  useEffect(() => {
    if (open) setTab(initialTab);
  }, [open, initialTab]);
  const manages = canManageWorkspace(workspace.role);
  const close = () => onOpenChange(false);

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Workspace settings" size="lg" testId="workspace-settings">
      <Tabs<SettingsTab>
        value={tab}
        onChange={setTab}
        ariaLabel="Workspace settings"
        items={[
          { value: "general", label: "General", testId: "workspace-settings-general" },
          { value: "members", label: "Members", testId: "workspace-settings-members" },
          ...(manages ? [{ value: "invites" as const, label: "Invites", testId: "workspace-settings-invites" }] : []),
        ]}
      />
      <div className="vn-workspace-settings__panel">
        {tab === "general" && (
          <WorkspaceGeneralTab
            workspace={workspace}
            onExport={() => {
              close();
              onExport();
            }}
            onDeleted={close}
          />
        )}
        {tab === "members" && <WorkspaceMembersTab workspace={workspace} onLeft={close} />}
        {tab === "invites" && manages && <WorkspaceInvitesTab workspace={workspace} />}
      </div>
    </Dialog>
  );
}
