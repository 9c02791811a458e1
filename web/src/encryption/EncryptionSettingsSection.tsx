import { WrongPassphraseError } from "@velorn/shared";
import { useState, type FormEvent } from "react";
import { authErrorMessage } from "../account/auth-error-message";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { useToast } from "../design/Toast";
import { PasswordField } from "../design/PasswordField";
import {
  changePassphrase,
  saveRegeneratedRecoveryKey,
  startRecoveryKeyRegeneration,
  type RecoveryKeyRegeneration,
} from "./encryption-operations";
import { encryptionTexts } from "./encryption-texts";
import { isAcceptablePassphrase } from "./passphrase-rules";
import { PassphraseFields } from "./PassphraseFields";
import { RecoveryKeyConfirm } from "./RecoveryKeyConfirm";
import { RecoveryKeyPanel } from "./RecoveryKeyPanel";
import { SecuringNotice } from "./SecuringNotice";
import "./encryption.css";

const text = encryptionTexts.security;

interface CurrentPassphraseFieldProps {
  value: string;
  onChange: (value: string) => void;
  error: string | null;
  disabled: boolean;
  testId: string;
}

/** The current passphrase that each change must prove first; typing clears its error. */
function CurrentPassphraseField({ value, onChange, error, disabled, testId }: CurrentPassphraseFieldProps) {
  return (
    <PasswordField
      label={text.current}
      autoComplete="current-password"
      value={value}
      onChange={(event) => onChange(event.target.value)}
      error={error}
      disabled={disabled}
      data-testid={testId}
    />
  );
}

export function ChangePassphraseSection() {
  const toast = useToast();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [currentError, setCurrentError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const canChange = current !== "" && isAcceptablePassphrase(next, confirmation, null) && next !== current && !busy;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canChange) return;
    setBusy(true);
    setCurrentError(null);
    try {
      await changePassphrase(current, next);
      toast(text.changed, "success");
      setCurrent("");
      setNext("");
      setConfirmation("");
    } catch (failure) {
      if (failure instanceof WrongPassphraseError) setCurrentError(encryptionTexts.unlock.wrong);
      else toast(authErrorMessage(failure), "danger");
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="vn-enc-section" onSubmit={(event) => void submit(event)} noValidate>
      <h3 className="vn-enc-section__heading">{text.changeTitle}</h3>
      <p className="vn-enc-section__intro">{text.changeIntro}</p>
      <CurrentPassphraseField
        value={current}
        onChange={(value) => {
          setCurrent(value);
          setCurrentError(null);
        }}
        error={currentError}
        disabled={busy}
        testId="security-current"
      />
      <PassphraseFields
        passphrase={next}
        confirmation={confirmation}
        onPassphraseChange={setNext}
        onConfirmationChange={setConfirmation}
        accountPassword={null}
        testIdPrefix="security-new"
        labels={{ passphrase: text.next, confirm: text.confirm }}
        disabled={busy}
      />
      {busy && <SecuringNotice />}
      <div className="vn-enc-section__actions">
        <Button type="submit" variant="primary" disabled={!canChange} data-testid="security-change">
          {text.change}
        </Button>
      </div>
    </form>
  );
}

type RegenState = { step: "idle" } | { step: "words" | "confirm"; regeneration: RecoveryKeyRegeneration };

export function RegenerateRecoveryKeySection() {
  const toast = useToast();
  const [state, setState] = useState<RegenState>({ step: "idle" });
  const [current, setCurrent] = useState("");
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const start = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || current === "") return;
    setBusy(true);
    setFieldError(null);
    try {
      const regeneration = await startRecoveryKeyRegeneration(current);
      setCurrent("");
      setState({ step: "words", regeneration });
    } catch (failure) {
      setFieldError(failure instanceof WrongPassphraseError ? encryptionTexts.unlock.wrong : authErrorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const save = async (regeneration: RecoveryKeyRegeneration) => {
    setBusy(true);
    setError(null);
    try {
      await saveRegeneratedRecoveryKey(regeneration.body);
      toast(text.regenDone, "success");
      setState({ step: "idle" });
    } catch (failure) {
      setError(authErrorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const cancel = () => {
    setError(null);
    setState({ step: "idle" });
  };

  return (
    <section className="vn-enc-section" data-testid="security-regen">
      <h3 className="vn-enc-section__heading">{text.regenTitle}</h3>
      {state.step === "idle" && (
        <form className="vn-auth-form" onSubmit={(event) => void start(event)} noValidate>
          <p className="vn-enc-section__intro">{text.regenIntro}</p>
          <CurrentPassphraseField
            value={current}
            onChange={(value) => {
              setCurrent(value);
              setFieldError(null);
            }}
            error={fieldError}
            disabled={busy}
            testId="security-regen-current"
          />
          {busy && <SecuringNotice />}
          <div className="vn-enc-section__actions">
            <Button type="submit" disabled={busy || current === ""} data-testid="security-regen-start">
              {text.regen}
            </Button>
          </div>
        </form>
      )}
      {state.step === "words" && (
        <RecoveryKeyPanel words={state.regeneration.words} onContinue={() => setState({ step: "confirm", regeneration: state.regeneration })} />
      )}
      {state.step === "confirm" && (
        <>
          <RecoveryKeyConfirm
            words={state.regeneration.words}
            submitLabel={text.regen}
            busy={busy}
            error={error}
            onConfirmed={() => void save(state.regeneration)}
          />
        </>
      )}
      {state.step !== "idle" && (
        <div className="vn-enc-section__actions">
          <Button variant="ghost" disabled={busy} data-testid="security-regen-cancel" onClick={cancel}>
            {text.cancel}
          </Button>
        </div>
      )}
    </section>
  );
}

export function EncryptionSettingsSection() {
  return (
    <section className="vn-settings-pane">
      <h2 className="vn-settings-pane__heading">{text.title}</h2>
      <ChangePassphraseSection />
      <RegenerateRecoveryKeySection />
    </section>
  );
}
