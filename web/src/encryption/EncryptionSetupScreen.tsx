import type { GeneratedUserKeys } from "@velorn/shared/crypto/user-keys";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { authErrorMessage } from "../account/auth-error-message";
import { forgetPendingPassword, pendingPassword } from "../account/pending-password";
import { AuthCard, AuthLayout } from "../account/screens/AuthLayout";
import { getServices } from "../api/services";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { ConfirmDialog } from "../design/ConfirmDialog";
import { isIdentityKey } from "../crypto/unlocked-identity";
import { currentUserId, completeEncryptionSetup } from "./encryption-operations";
import { encryptionTexts } from "./encryption-texts";
import { isAcceptablePassphrase } from "./passphrase-rules";
import { PassphraseFields } from "./PassphraseFields";
import { RecoveryKeyConfirm } from "./RecoveryKeyConfirm";
import { RecoveryKeyPanel } from "./RecoveryKeyPanel";
import { SecuringNotice } from "./SecuringNotice";
import { useSignOutAndLeave } from "./sign-out-and-leave";
import "./encryption.css";

type Step = "passphrase" | "words" | "confirm";

export function EncryptionSetupScreen() {
  const navigate = useNavigate();
  const leave = useSignOutAndLeave();
  // Read once: the account password only guards against reusing it as the passphrase here.
  const [accountPassword] = useState(pendingPassword);
  const [step, setStep] = useState<Step>("passphrase");
  const [passphrase, setPassphrase] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [askingSignOut, setAskingSignOut] = useState(false);
  const generated = useRef<GeneratedUserKeys | null>(null);

  useEffect(
    () => () => {
      // Leaving before the end discards the keys made here, and the password kept for this step.
      const key = generated.current?.privateKey;
      if (key && !isIdentityKey(key)) key.fill(0);
      generated.current = null;
      forgetPendingPassword();
    },
    [],
  );

  const generate = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || !isAcceptablePassphrase(passphrase, confirmation, accountPassword)) return;
    setBusy(true);
    setError(null);
    try {
      generated.current = await getServices().keyOps.generate(currentUserId(), passphrase);
      setStep("words");
    } catch (failure) {
      setError(authErrorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const finish = async () => {
    const keys = generated.current;
    if (!keys) return;
    setBusy(true);
    setError(null);
    try {
      await completeEncryptionSetup(keys);
      generated.current = null;
      navigate("/home", { replace: true });
    } catch (failure) {
      setBusy(false);
      setError(authErrorMessage(failure));
    }
  };

  // One Tab past the last field reaches this button: a key pressed there by mistake must not sign out.
  const signOutButton = (
    <>
      <Button variant="ghost" size="sm" data-testid="enc-signout" onClick={() => setAskingSignOut(true)}>
        {encryptionTexts.unlock.signOut}
      </Button>
      <ConfirmDialog
        open={askingSignOut}
        onOpenChange={setAskingSignOut}
        title={encryptionTexts.setup.signOutTitle}
        message={encryptionTexts.setup.signOutMessage}
        confirmLabel={encryptionTexts.unlock.signOut}
        onConfirm={() => void leave()}
        testId="enc-signout-confirm"
      />
    </>
  );

  return (
    <AuthLayout testId="encryption-setup" topRight={signOutButton}>
      {step === "passphrase" && (
        <AuthCard title={encryptionTexts.setup.title} subtitle={encryptionTexts.setup.intro}>
          <form className="vn-auth-form" onSubmit={(event) => void generate(event)} noValidate>
            <PassphraseFields
              passphrase={passphrase}
              confirmation={confirmation}
              onPassphraseChange={setPassphrase}
              onConfirmationChange={setConfirmation}
              accountPassword={accountPassword}
              testIdPrefix="enc-passphrase"
              disabled={busy}
              autoFocus
            />
            {error && <p className="vn-enc-error">{error}</p>}
            {busy && <SecuringNotice />}
            <Button
              type="submit"
              variant="primary"
              size="lg"
              block
              disabled={busy || !isAcceptablePassphrase(passphrase, confirmation, accountPassword)}
              data-testid="enc-continue"
            >
              {encryptionTexts.setup.continue}
            </Button>
          </form>
        </AuthCard>
      )}
      {step === "words" && generated.current && (
        <AuthCard title={encryptionTexts.recovery.title} wide>
          <RecoveryKeyPanel words={generated.current.recoveryWords} onContinue={() => setStep("confirm")} />
        </AuthCard>
      )}
      {step === "confirm" && generated.current && (
        <AuthCard title={encryptionTexts.confirm.title}>
          <RecoveryKeyConfirm
            words={generated.current.recoveryWords}
            submitLabel={encryptionTexts.confirm.finish}
            busy={busy}
            error={error}
            onConfirmed={() => void finish()}
          />
        </AuthCard>
      )}
    </AuthLayout>
  );
}
