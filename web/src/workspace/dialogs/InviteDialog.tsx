import type { InvitableRole, WorkspaceRole } from "@velorn/shared";
import { X } from "lucide-react";
import { useEffect, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { authErrorMessage } from "../../account/auth-error-message";
import { isApiError } from "../../api/api-error";
import { Button } from "../../design/Button";
import { Dialog } from "../../design/Dialog";
import { Select } from "../../design/Select";
import { useToast } from "../../design/Toast";
import {
  addressesToInvite,
  addressProblems,
  canSendInvites,
  dropLastChip,
  EMPTY_DRAFT,
  finishInput,
  isInvitableAddress,
  MAX_INVITES_AT_ONCE,
  removeChip,
  takePasted,
  takeTyped,
  type AddressDraft,
} from "../invite-addresses";
import { assignableRoles, ROLE_LABELS } from "../roles";
import { useMemberMutations } from "../workspace-queries";
import "./workspace-dialogs.css";

export interface InviteDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  workspaceId: string;
  /** The inviting user's own role, which bounds the roles they may give. */
  role: WorkspaceRole;
}

const failureText = (address: string, error: unknown) =>
  isApiError(error, "CONFLICT") ? `${address} is already a member or already invited` : `${address}: ${authErrorMessage(error)}`;

export function InviteDialog({ open, onOpenChange, workspaceId, role }: InviteDialogProps) {
  const toast = useToast();
  const { invite } = useMemberMutations(workspaceId);
  const roles = assignableRoles(role);
  const [draft, setDraft] = useState<AddressDraft>(EMPTY_DRAFT);
  const [chosenRole, setChosenRole] = useState<InvitableRole>("editor");
  const [failures, setFailures] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setDraft(EMPTY_DRAFT);
    setChosenRole("editor");
    setFailures([]);
  }, [open]);

  const addresses = addressesToInvite(draft);
  const { invalid, tooMany } = addressProblems(addresses);

  const send = async () => {
    if (busy || !canSendInvites(addresses)) return;
    setBusy(true);
    const failed: { address: string; text: string }[] = [];
    for (const email of addresses) {
      try {
        await invite.mutateAsync({ email, role: chosenRole });
      } catch (error) {
        failed.push({ address: email, text: failureText(email, error) });
      }
    }
    setBusy(false);
    const sent = addresses.length - failed.length;
    if (sent > 0) toast(`${sent} ${sent === 1 ? "invite" : "invites"} sent`, "success");
    if (failed.length === 0) {
      onOpenChange(false);
      return;
    }
    setFailures(failed.map((failure) => failure.text));
    setDraft({ chips: failed.map((failure) => failure.address), input: "" });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      setDraft(finishInput(draft));
    } else if (event.key === "Backspace" && draft.input === "" && draft.chips.length > 0) {
      event.preventDefault();
      setDraft(dropLastChip(draft));
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    setDraft(takePasted(draft, event.clipboardData.getData("text/plain")));
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Invite people"
      description="They'll see the invitation in Velorn after signing in with that email address."
      size="md"
      busy={busy}
      testId="invite-dialog"
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="primary" loading={busy} disabled={!canSendInvites(addresses)} onClick={() => void send()} data-testid="invite-send">
            Send invites
          </Button>
        </>
      }
    >
      <div className="vn-invite">
        <label className="vn-invite__label" htmlFor="vn-invite-input">
          Email addresses
        </label>
        <div className="vn-invite__field" data-testid="invite-addresses">
          {draft.chips.map((chip) => (
            <span key={chip} className="vn-invite__chip" data-invalid={!isInvitableAddress(chip) || undefined} data-testid="invite-chip">
              {chip}
              <button
                type="button"
                className="vn-invite__chip-remove"
                aria-label={`Remove ${chip}`}
                disabled={busy}
                onClick={() => setDraft(removeChip(draft, chip))}
              >
                <X size={12} aria-hidden="true" />
              </button>
            </span>
          ))}
          <input
            id="vn-invite-input"
            className="vn-invite__input"
            value={draft.input}
            placeholder={draft.chips.length === 0 ? "name@company.com, …" : undefined}
            disabled={busy}
            autoFocus
            onChange={(event) => setDraft(takeTyped(draft, event.target.value))}
            onKeyDown={onKeyDown}
            onPaste={onPaste}
            onBlur={() => setDraft(finishInput(draft))}
            data-testid="invite-input"
          />
        </div>
        {invalid.length > 0 && (
          <p className="vn-invite__problem" data-testid="invite-invalid">
            Not a valid email: {invalid.join(", ")}
          </p>
        )}
        {tooMany && (
          <p className="vn-invite__problem" data-testid="invite-too-many">
            At most {MAX_INVITES_AT_ONCE} at a time.
          </p>
        )}
        <div className="vn-invite__role">
          <span className="vn-invite__label">Role</span>
          <Select
            value={chosenRole}
            onChange={setChosenRole}
            options={roles.map((value) => ({ value, label: ROLE_LABELS[value] }))}
            ariaLabel="Role"
            testId="invite-role"
            disabled={busy}
            width={160}
          />
        </div>
        {failures.length > 0 && (
          <ul className="vn-invite__failures" data-testid="invite-failures">
            {failures.map((failure) => (
              <li key={failure}>{failure}</li>
            ))}
          </ul>
        )}
      </div>
    </Dialog>
  );
}
