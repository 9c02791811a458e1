import { WrongPassphraseError } from "@velorn/shared";
import { useState, type FormEvent } from "react";
import { useStore } from "zustand";
import { Link, useNavigate } from "react-router-dom";
import { authErrorMessage } from "../account/auth-error-message";
import { AuthCard, AuthLayout } from "../account/screens/AuthLayout";
import { SERVER_KEY_DIFFERS_MESSAGE, serverKeyDiffersStore } from "../crypto/encryption-state";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { PasswordField } from "../design/PasswordField";
import { unlockWithPassphrase } from "./encryption-operations";
import { encryptionTexts } from "./encryption-texts";
import { SecuringNotice } from "./SecuringNotice";
import { useSignOutAndLeave } from "./sign-out-and-leave";
import "./encryption.css";

const text = encryptionTexts.unlock;

export function UnlockScreen() {
  const navigate = useNavigate();
  const leave = useSignOutAndLeave();
  const serverKeyDiffers = useStore(serverKeyDiffersStore, (state) => state.differs);
  const [passphrase, setPassphrase] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || passphrase === "") return;
    setBusy(true);
    setError(null);
    try {
      await unlockWithPassphrase(passphrase);
      navigate("/home", { replace: true });
    } catch (failure) {
      setPassphrase("");
      setError(failure instanceof WrongPassphraseError ? text.wrong : authErrorMessage(failure));
      setBusy(false);
    }
  };

  return (
    <AuthLayout testId="encryption-unlock">
      <AuthCard title={text.title} subtitle={text.intro}>
        <form className="vn-auth-form" onSubmit={(event) => void submit(event)} noValidate>
          <PasswordField
            label={text.passphrase}
            autoComplete="current-password"
            value={passphrase}
            onChange={(event) => setPassphrase(event.target.value)}
            disabled={busy}
            autoFocus
            data-testid="unlock-passphrase"
          />
          {serverKeyDiffers && (
            <Banner tone="warning" testId="unlock-server-key-differs">
              {SERVER_KEY_DIFFERS_MESSAGE}
            </Banner>
          )}
          {error && <Banner tone="danger" testId="unlock-error">{error}</Banner>}
          {busy && <SecuringNotice />}
          <Button type="submit" variant="primary" size="lg" block disabled={busy || passphrase === ""} data-testid="unlock-submit">
            {text.submit}
          </Button>
        </form>
      </AuthCard>
      <div className="vn-auth-below">
        <Link className="vn-auth-link" to="/encryption/recover" data-testid="unlock-use-recovery">
          {text.useRecovery}
        </Link>
        <button type="button" className="vn-auth-link" data-testid="unlock-signout" onClick={() => void leave()}>
          {text.signOut}
        </button>
      </div>
    </AuthLayout>
  );
}
