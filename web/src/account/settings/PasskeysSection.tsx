import type { PasskeyDto } from "@velorn/shared";
import { useQuery } from "@tanstack/react-query";
import { KeyRound, Pencil, RefreshCw, Trash2 } from "lucide-react";
import { useState } from "react";
import { getServices } from "../../api/services";
import { Button } from "../../design/Button";
import { ConfirmDialog } from "../../design/ConfirmDialog";
import { Dialog } from "../../design/Dialog";
import { IconButton } from "../../design/IconButton";
import { useToast } from "../../design/Toast";
import { TextField } from "../../design/TextField";
import { useBridge } from "../../platform/bridge-context";
import { authErrorMessage } from "../auth-error-message";
import { addPasskeyPageUrl, formatShortDate, refreshMe, useSignedInUser } from "./account-settings";

const NAME_LIMIT = 80;

export function PasskeysSection() {
  const user = useSignedInUser();
  const bridge = useBridge();
  const toast = useToast();
  const passkeys = useQuery({
    queryKey: ["me", "passkeys", user?.id],
    queryFn: () => getServices().api.me.passkeys.list(),
    enabled: user !== null,
    refetchOnWindowFocus: true,
  });
  const [adding, setAdding] = useState(false);
  const [renaming, setRenaming] = useState<PasskeyDto | null>(null);
  const [removing, setRemoving] = useState<PasskeyDto | null>(null);
  const [busy, setBusy] = useState(false);

  // The user's passkey count follows each change; a failure to fetch it costs nothing here.
  const afterChange = async () => {
    await passkeys.refetch();
    await refreshMe().catch(() => undefined);
  };

  const add = async () => {
    setAdding(true);
    try {
      const { code } = await getServices().api.auth.webHandoff();
      await bridge.browser.open(addPasskeyPageUrl(code));
      toast("Finish adding the passkey in your browser", "info");
    } catch (failure) {
      toast(authErrorMessage(failure), "danger");
    } finally {
      setAdding(false);
    }
  };

  const rename = async (passkey: PasskeyDto, name: string) => {
    setBusy(true);
    try {
      await getServices().api.me.passkeys.rename(passkey.id, name);
      setRenaming(null);
      await afterChange();
    } catch (failure) {
      toast(authErrorMessage(failure), "danger");
    } finally {
      setBusy(false);
    }
  };

  const remove = async (passkey: PasskeyDto) => {
    setBusy(true);
    try {
      await getServices().api.me.passkeys.remove(passkey.id);
      setRemoving(null);
      toast("Passkey removed", "success");
      await afterChange();
    } catch (failure) {
      toast(authErrorMessage(failure), "danger");
    } finally {
      setBusy(false);
    }
  };

  const list = passkeys.data?.passkeys;
  return (
    <section className="vn-account-section" data-testid="passkeys-section">
      <h3 className="vn-account-section__heading">Passkeys</h3>
      <p className="vn-account-section__text">Sign in with Touch ID, Windows Hello, your phone or a security key instead of a password.</p>
      {list && list.length === 0 && (
        <p className="vn-account-list__empty" data-testid="passkeys-empty">
          No passkeys yet.
        </p>
      )}
      {list && list.length > 0 && (
        <ul className="vn-account-list" data-testid="passkeys-list">
          {list.map((passkey) => (
            <li key={passkey.id} className="vn-account-list__row" data-testid={`passkey-${passkey.id}`}>
              <KeyRound size={16} className="vn-account-list__icon" aria-hidden="true" />
              <div className="vn-account-list__main">
                <div className="vn-account-list__name">
                  <span>{passkey.name}</span>
                  {passkey.backedUp && <span className="vn-account-badge">Synced</span>}
                </div>
                <div className="vn-account-list__details">
                  Added {formatShortDate(passkey.createdAt)} · Last used {formatShortDate(passkey.lastUsedAt)}
                </div>
              </div>
              <IconButton label="Rename" icon={<Pencil size={14} />} onClick={() => setRenaming(passkey)} data-testid={`passkey-rename-${passkey.id}`} />
              <IconButton label="Remove" icon={<Trash2 size={14} />} onClick={() => setRemoving(passkey)} data-testid={`passkey-delete-${passkey.id}`} />
            </li>
          ))}
        </ul>
      )}
      <div className="vn-account-section__actions vn-account-section__actions--start">
        <Button variant="primary" loading={adding} onClick={() => void add()} data-testid="passkeys-add">
          Add passkey
        </Button>
        <Button
          variant="ghost"
          leftIcon={<RefreshCw size={14} aria-hidden="true" />}
          onClick={() => void passkeys.refetch()}
          data-testid="passkeys-refresh"
        >
          Refresh
        </Button>
      </div>
      {renaming && (
        <RenamePasskeyDialog passkey={renaming} busy={busy} onSave={(name) => void rename(renaming, name)} onClose={() => setRenaming(null)} />
      )}
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(open) => {
          if (!open) setRemoving(null);
        }}
        title="Remove passkey?"
        message={`“${removing?.name ?? ""}” will no longer sign you in. Remove it from your password manager or device too.`}
        confirmLabel="Remove"
        busy={busy}
        onConfirm={() => removing && void remove(removing)}
        testId="passkey-remove"
      />
    </section>
  );
}

interface RenamePasskeyDialogProps {
  passkey: PasskeyDto;
  busy: boolean;
  onSave: (name: string) => void;
  onClose: () => void;
}

function RenamePasskeyDialog({ passkey, busy, onSave, onClose }: RenamePasskeyDialogProps) {
  const [name, setName] = useState(passkey.name);
  const trimmed = name.trim();
  const usable = trimmed.length >= 1 && trimmed.length <= NAME_LIMIT && !busy;
  return (
    <Dialog
      open
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
      title="Rename passkey"
      size="sm"
      busy={busy}
      testId="passkey-rename-dialog"
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" loading={busy} disabled={!usable} onClick={() => onSave(trimmed)} data-testid="passkey-rename-save">
            Save
          </Button>
        </>
      }
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (usable) onSave(trimmed);
        }}
        noValidate
      >
        <TextField
          label="Name"
          value={name}
          maxLength={NAME_LIMIT}
          autoFocus
          onFocus={(event) => event.target.select()}
          onChange={(event) => setName(event.target.value)}
          data-testid="passkey-rename-input"
        />
      </form>
    </Dialog>
  );
}
