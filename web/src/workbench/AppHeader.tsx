import { Boxes, Check, ChevronDown, KeyRound } from "lucide-react";
import { useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { thrownMessage } from "@velorn/shared";
import { authStore } from "../account/auth-store";
import { signOut } from "../account/session-operations";
import { allDraftsSaved } from "../workspace/tabs-store";
import { useGuardedSignOut } from "./SignOutGuard";
import { DropdownMenu } from "../design/DropdownMenu";
import { shortcutLabel } from "../settings/shortcuts";
import { HeaderSearch } from "../search/HeaderSearch";
import type { MenuEntry } from "../design/menu-entries";
import { useToast } from "../design/Toast";
import { dialogActions } from "../settings/dialogs-store";
import { accountInitials } from "./account-initials";
import { EnvironmentSelector } from "./environments/EnvironmentSelector";
import { useWorkbench } from "./workbench-context";
import { WorkspaceNameDialog } from "../workspace/dialogs/WorkspaceNameDialog";
import { needsConfirmation } from "../crypto/member-key-pins";
import { waitingForAccessMessage } from "../workspace/key-grants";
import { InvitationLabel } from "../workspace/invitations/InvitationLabel";
import { WorkspaceSettingsDialog } from "../workspace/settings/WorkspaceSettingsDialog";
import { workspaceDisplayName } from "../workspace/workspace-name";
import { useCreateWorkspace, useInviteResponses, useMembers, useMyInvites, useRenameWorkspace } from "../workspace/workspace-queries";

function WorkspaceSwitcher() {
  const { workspace, workspaces, canEditItems, canManageWorkspace } = useWorkbench();
  const navigate = useNavigate();
  const toast = useToast();
  const invites = useMyInvites().data ?? [];
  const { accept, decline } = useInviteResponses();
  const createWorkspace = useCreateWorkspace();
  const renameWorkspace = useRenameWorkspace();
  const [dialog, setDialog] = useState<"settings" | "members" | "create" | "rename" | null>(null);
  const closeDialog = (open: boolean) => !open && setDialog(null);
  // The dialogs open from the menu, whose item is gone once they close: the focus goes back to the switcher.
  const switcher = useRef<HTMLButtonElement>(null);
  const backToSwitcher = () => switcher.current;
  // Filled by the minute's key check of the workbench, which only owners and admins run.
  const members = useMembers(workspace.id, { fetch: false }).data ?? [];
  const waiting = canManageWorkspace && workspace.memberStatus === "active" ? members.filter(needsConfirmation).length : 0;

  const inviteEntries: MenuEntry[] =
    invites.length === 0
      ? []
      : [
          { kind: "label", label: "Invitations" },
          ...invites.flatMap((invite): MenuEntry[] => [
            {
              kind: "label",
              label: <InvitationLabel invite={invite} />,
              testId: `invite-row-${invite.id}`,
              plain: true,
            },
            {
              label: "Accept",
              testId: `invite-accept-${invite.id}`,
              onSelect: () =>
                accept.mutate(invite, {
                  onSuccess: (joined) => navigate(`/w/${joined.id}`),
                  onError: (error) => toast(thrownMessage(error), "danger"),
                }),
            },
            {
              label: "Decline",
              testId: `invite-decline-${invite.id}`,
              onSelect: () => decline.mutate(invite.id, { onError: (error) => toast(thrownMessage(error), "danger") }),
            },
          ]),
          { kind: "separator" },
        ];

  const entries: MenuEntry[] = [
    ...inviteEntries,
    ...workspaces.map(
      (each): MenuEntry => ({
        label: workspaceDisplayName(each),
        testId: `header-workspace-item-${each.id}`,
        icon: each.id === workspace.id ? <Check size={14} /> : undefined,
        onSelect: () => navigate(`/w/${each.id}`),
      }),
    ),
    { kind: "separator" },
    { label: "Workspace settings", testId: "header-workspace-settings", onSelect: () => setDialog("settings") },
    ...(canEditItems ? [{ label: "Import…", testId: "header-workspace-import", onSelect: () => dialogActions.openImport() }] : []),
    { label: "Create workspace", testId: "header-workspace-create", onSelect: () => setDialog("create") },
    ...(canManageWorkspace ? [{ label: "Rename workspace", testId: "header-workspace-rename", onSelect: () => setDialog("rename") }] : []),
  ];

  return (
    <>
      <DropdownMenu
        entries={entries}
        trigger={
          <button ref={switcher} type="button" className="vn-header__switcher" data-testid="header-workspace-switcher" aria-label="Switch workspace">
            <span className="vn-header__workspace-name">{workspaceDisplayName(workspace)}</span>
            {invites.length > 0 && (
              <span className="vn-header__badge" data-testid="header-invites-badge">
                {invites.length}
              </span>
            )}
            <ChevronDown size={14} />
          </button>
        }
      />
      {waiting > 0 && (
        <button type="button" className="vn-header__grant-notice" data-testid="grant-pending-notice" onClick={() => setDialog("members")}>
          <KeyRound size={14} aria-hidden="true" />
          {waitingForAccessMessage(waiting)}
        </button>
      )}
      <WorkspaceSettingsDialog
        open={dialog === "settings" || dialog === "members"}
        onOpenChange={closeDialog}
        workspace={workspace}
        initialTab={dialog === "members" ? "members" : "general"}
        onExport={() => dialogActions.openExport({ kind: "workspace" })}
      />
      <WorkspaceNameDialog
        open={dialog === "create"}
        onOpenChange={closeDialog}
        title="Create workspace"
        testId="create-workspace"
        submitLabel="Create"
        initialValue=""
        returnFocus={backToSwitcher}
        onSubmit={async (name) => navigate(`/w/${(await createWorkspace.mutateAsync(name)).id}`)}
      />
      <WorkspaceNameDialog
        open={dialog === "rename"}
        onOpenChange={closeDialog}
        title="Rename workspace"
        testId="rename-workspace"
        submitLabel="Save"
        initialValue={workspaceDisplayName(workspace)}
        returnFocus={backToSwitcher}
        onSubmit={(name) => renameWorkspace.mutateAsync({ id: workspace.id, name })}
      />
    </>
  );
}

function AccountMenu() {
  const { openSettings } = useWorkbench();
  const user = useStore(authStore, (state) => state.user);
  const navigate = useNavigate();
  const name = `${user?.firstName ?? ""} ${user?.lastName ?? ""}`.trim();
  // Unsaved work stays on the device for the next sign-in once its last write is done.
  const { requestSignOut, confirmation } = useGuardedSignOut(() => void allDraftsSaved().then(signOut).then(() => navigate("/sign-in", { replace: true })));
  const entries: MenuEntry[] = [
    {
      kind: "label",
      plain: true,
      testId: "header-username",
      label: (
        <>
          {name && <strong className="vn-header__account-name">{name}</strong>}
          {name ? " " : ""}@{user?.username ?? ""}
        </>
      ),
    },
    { kind: "label", plain: true, label: user?.email ?? "" },
    { kind: "separator" },
    { label: "Settings", shortcut: shortcutLabel(["Mod", ","]), testId: "header-settings", onSelect: openSettings },
    {
      label: "Sign out",
      testId: "header-signout",
      onSelect: requestSignOut,
    },
  ];
  return (
    <>
      {confirmation}
      <DropdownMenu
        align="end"
        entries={entries}
        trigger={
          <button type="button" className="vn-header__account" data-testid="header-account" aria-label="Account">
            {accountInitials(user?.firstName ?? "", user?.lastName ?? "")}
          </button>
        }
      />
    </>
  );
}

export function AppHeader() {
  const { workspace } = useWorkbench();
  return (
    <header className="vn-header">
      <span className="vn-header__brand">
        <Boxes size={24} aria-hidden="true" className="vn-header__logo" />
        <span className="vn-header__product">Velorn</span>
      </span>
      <WorkspaceSwitcher />
      {workspace.role === "viewer" && (
        <span className="vn-header__view-only" data-testid="header-view-only">
          View only
        </span>
      )}
      <span className="vn-header__spacer" />
      <HeaderSearch />
      <span className="vn-header__spacer" />
      <EnvironmentSelector />
      <AccountMenu />
    </header>
  );
}
