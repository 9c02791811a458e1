import type { UserDto } from "@velorn/shared";
import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { isApiError } from "../../api/api-error";
import { getServices } from "../../api/services";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { Dialog } from "../../design/Dialog";
import { useToast } from "../../design/Toast";
import { OtpInput } from "../../design/OtpInput";
import { PasswordField } from "../../design/PasswordField";
import { TextField } from "../../design/TextField";
import { authErrorMessage } from "../auth-error-message";
import { signOut } from "../session-operations";
import { credentialErrorText, useSignedInUser } from "./account-settings";

const CONFIRM_WORD = "DELETE";
const CODE_LENGTH = 6;

/** Why the server refused, in the user's words. */
function deletionRefusal(failure: unknown, hasPassword: boolean): string {
  if (isApiError(failure, "FORBIDDEN") && failure.details.reason === "owns_shared_workspaces") {
    return "You own workspaces that other people use. Transfer their ownership or remove the other members first.";
  }
  return credentialErrorText(failure, hasPassword ? "Your password is incorrect." : "That code is incorrect.");
}

export function DeleteAccountSection({ onDeleted }: { onDeleted: () => void }) {
  const user = useSignedInUser();
  const [open, setOpen] = useState(false);
  if (!user) return null;
  return (
    <section className="vn-account-section vn-account-section--danger" data-testid="delete-account-section">
      <h3 className="vn-account-section__heading">Delete account</h3>
      <p className="vn-account-section__text">
        Permanently deletes your account, your workspaces that nobody else uses, and everything in them. This can’t be undone.
      </p>
      <div className="vn-account-section__actions vn-account-section__actions--start">
        <Button variant="danger" onClick={() => setOpen(true)} data-testid="delete-account-open">
          Delete account…
        </Button>
      </div>
      {/* Mounted only while open, so that every opening starts with empty fields. */}
      {open && <DeleteAccountDialog user={user} onClose={() => setOpen(false)} onDeleted={onDeleted} />}
    </section>
  );
}

function DeleteAccountDialog({ user, onClose, onDeleted }: { user: UserDto; onClose: () => void; onDeleted: () => void }) {
  const toast = useToast();
  const navigate = useNavigate();
  const [confirmText, setConfirmText] = useState("");
  const [password, setPassword] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [sending, setSending] = useState(false);
  const hasPassword = user.hasPassword;

  const proofGiven = hasPassword ? password !== "" : code.length === CODE_LENGTH;
  const canDelete = confirmText === CONFIRM_WORD && proofGiven && !busy;

  const sendCode = async () => {
    setSending(true);
    setError(null);
    try {
      await getServices().api.me.sendDeleteCode();
      setCodeSent(true);
    } catch (failure) {
      setError(authErrorMessage(failure));
    } finally {
      setSending(false);
    }
  };

  const remove = async () => {
    if (!canDelete) return;
    setBusy(true);
    setError(null);
    try {
      await getServices().api.me.deleteAccount(hasPassword ? { password } : { code });
    } catch (failure) {
      setError(deletionRefusal(failure, hasPassword));
      setBusy(false);
      return;
    }
    onClose();
    onDeleted();
    await signOut();
    toast("Your account was deleted", "success");
    navigate("/sign-in", { replace: true });
  };

  return (
    <Dialog
      open
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
      title="Delete your account?"
      size="sm"
      busy={busy}
      testId="delete-account-dialog"
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button variant="danger" loading={busy} disabled={!canDelete} onClick={() => void remove()} data-testid="delete-account-confirm">
            Delete account
          </Button>
        </>
      }
    >
      <form
        className="vn-account-section__form"
        onSubmit={(event) => {
          event.preventDefault();
          void remove();
        }}
        noValidate
      >
        <p className="vn-account-section__text">
          Type <strong>{CONFIRM_WORD}</strong> to confirm.
        </p>
        <TextField
          label="Confirm"
          value={confirmText}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => setConfirmText(event.target.value)}
          data-testid="delete-account-confirm-text"
        />
        {hasPassword ? (
          <PasswordField label="Password" value={password} onChange={(event) => setPassword(event.target.value)} data-testid="delete-account-password" />
        ) : codeSent ? (
          <OtpInput value={code} onChange={setCode} autoFocus testId="delete-account-code" disabled={busy} />
        ) : (
          <Button loading={sending} onClick={() => void sendCode()} data-testid="delete-account-send-code">
            Email me a code
          </Button>
        )}
        {error && <Banner tone="danger" testId="delete-account-error">{error}</Banner>}
      </form>
    </Dialog>
  );
}
