import { useEffect, useState, type FormEvent } from "react";
import { authErrorMessage } from "../../account/auth-error-message";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { Dialog } from "../../design/Dialog";
import { TextField } from "../../design/TextField";
import { WORKSPACE_NAME_MAX } from "../workspace-name";
import "./workspace-dialogs.css";

export interface WorkspaceNameDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  submitLabel: string;
  initialValue: string;
  onSubmit: (name: string) => Promise<unknown>;
  testId: string;
  returnFocus?: () => HTMLElement | null | undefined;
}

/** Names a workspace, for creating one or renaming it. */
export function WorkspaceNameDialog({ open, onOpenChange, title, submitLabel, initialValue, onSubmit, testId, returnFocus }: WorkspaceNameDialogProps) {
  const [value, setValue] = useState(initialValue);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setValue(initialValue);
    setError(null);
  }, [open, initialValue]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || value.trim() === "") return;
    setBusy(true);
    setError(null);
    try {
      await onSubmit(value);
      onOpenChange(false);
    } catch (failure) {
      setError(authErrorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={title} busy={busy} testId={testId} returnFocus={returnFocus}>
      <form className="vn-workspace-form" onSubmit={(event) => void submit(event)} noValidate>
        <TextField
          label="Name"
          value={value}
          maxLength={WORKSPACE_NAME_MAX}
          onChange={(event) => setValue(event.target.value)}
          data-dialog-focus=""
          data-testid="workspace-name-input"
        />
        {error && <Banner tone="danger" testId="workspace-name-error">{error}</Banner>}
        <div className="vn-workspace-form__actions">
          <Button variant="secondary" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button type="submit" variant="primary" loading={busy} disabled={value.trim() === ""} data-testid="workspace-name-submit">
            {submitLabel}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
