import type { WorkspaceDto } from "@velorn/shared";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { authErrorMessage } from "../../account/auth-error-message";
import { Button } from "../../design/Button";
import { Dialog } from "../../design/Dialog";
import { useToast } from "../../design/Toast";
import { TextField } from "../../design/TextField";
import { canDeleteWorkspace, canManageWorkspace } from "../roles";
import { WORKSPACE_NAME_MAX, workspaceDisplayName } from "../workspace-name";
import { useDeleteWorkspace, useRenameWorkspace } from "../workspace-queries";

export interface WorkspaceGeneralTabProps {
  workspace: WorkspaceDto;
  onExport: () => void;
  onDeleted: () => void;
}

export function WorkspaceGeneralTab({ workspace, onExport, onDeleted }: WorkspaceGeneralTabProps) {
  const toast = useToast();
  const rename = useRenameWorkspace();
  const displayName = workspaceDisplayName(workspace);
  const [name, setName] = useState(displayName);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  useEffect(() => setName(displayName), [displayName]);
  const manages = canManageWorkspace(workspace.role);
  const trimmed = name.trim();

  const save = async () => {
    try {
      await rename.mutateAsync({ id: workspace.id, name });
      toast("Workspace renamed", "success");
    } catch (error) {
      toast(authErrorMessage(error), "danger");
    }
  };

  return (
    <div className="vn-workspace-settings__sections">
      <section className="vn-workspace-settings__section">
        <form
          className="vn-workspace-settings__name"
          onSubmit={(event) => {
            event.preventDefault();
            if (manages && trimmed !== "" && trimmed !== displayName) void save();
          }}
        >
          <TextField
            label="Name"
            value={name}
            maxLength={WORKSPACE_NAME_MAX}
            readOnly={!manages}
            onChange={(event) => setName(event.target.value)}
            data-testid="workspace-settings-name"
          />
          {manages && (
            <Button type="submit" variant="primary" loading={rename.isPending} disabled={trimmed === "" || trimmed === displayName} data-testid="workspace-settings-save">
              Save
            </Button>
          )}
        </form>
      </section>
      <section className="vn-workspace-settings__section">
        <h3 className="vn-workspace-settings__heading">Export workspace</h3>
        <div>
          <Button variant="secondary" onClick={onExport} data-testid="workspace-settings-export">
            Export workspace…
          </Button>
        </div>
      </section>
      {canDeleteWorkspace(workspace.role) && (
        <section className="vn-workspace-settings__section vn-workspace-settings__section--danger">
          <h3 className="vn-workspace-settings__heading">Delete workspace</h3>
          <p className="vn-workspace-settings__text">Deletes every collection, request and environment in it for everyone. This can't be undone.</p>
          <div>
            <Button variant="danger" onClick={() => setConfirmingDelete(true)} data-testid="workspace-settings-delete">
              Delete workspace
            </Button>
          </div>
          <DeleteWorkspaceConfirm
            open={confirmingDelete}
            onOpenChange={setConfirmingDelete}
            workspaceId={workspace.id}
            displayName={displayName}
            onDeleted={onDeleted}
          />
        </section>
      )}
    </div>
  );
}

interface DeleteWorkspaceConfirmProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  workspaceId: string;
  displayName: string;
  onDeleted: () => void;
}

/** Deleting is for everyone and for good, so the user types the name they see to confirm. */
function DeleteWorkspaceConfirm({ open, onOpenChange, workspaceId, displayName, onDeleted }: DeleteWorkspaceConfirmProps) {
  const toast = useToast();
  const navigate = useNavigate();
  const remove = useDeleteWorkspace();
  const [typed, setTyped] = useState("");
  useEffect(() => {
    if (open) setTyped("");
  }, [open]);

  const confirm = async () => {
    try {
      await remove.mutateAsync(workspaceId);
      onOpenChange(false);
      onDeleted();
      toast("Workspace deleted", "success");
      navigate("/home");
    } catch (error) {
      toast(authErrorMessage(error), "danger");
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Delete workspace?"
      description={`Type “${displayName}” to confirm.`}
      busy={remove.isPending}
      testId="workspace-delete-confirm"
      footer={
        <>
          <Button variant="secondary" disabled={remove.isPending} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="danger" loading={remove.isPending} disabled={typed !== displayName} onClick={() => void confirm()} data-testid="workspace-delete-confirm-submit">
            Delete
          </Button>
        </>
      }
    >
      <TextField label="Workspace name" value={typed} onChange={(event) => setTyped(event.target.value)} autoFocus data-testid="workspace-delete-name" />
    </Dialog>
  );
}
