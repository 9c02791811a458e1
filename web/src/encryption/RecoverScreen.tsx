import { InvalidRecoveryKeyError, isRecoveryWord } from "@velorn/shared";
import { useEffect, useRef, useState, type ClipboardEvent, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";
import { authErrorMessage } from "../account/auth-error-message";
import { AuthCard, AuthLayout } from "../account/screens/AuthLayout";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { joinClasses } from "../design/join-classes";
import { isIdentityKey } from "../crypto/unlocked-identity";
import { finishRecovery, recoverWithRecoveryKey, type RecoveredKey } from "./encryption-operations";
import { encryptionTexts } from "./encryption-texts";
import { isAcceptablePassphrase } from "./passphrase-rules";
import { PassphraseFields } from "./PassphraseFields";
import { pasteRecoveryWords, RECOVERY_WORD_COUNT } from "./recovery-paste";
import { SecuringNotice } from "./SecuringNotice";
import "./encryption.css";

const text = encryptionTexts.recover;

function WordsStep({ onRecovered }: { onRecovered: (recovered: RecoveredKey) => void }) {
  const [words, setWords] = useState<string[]>(() => Array.from({ length: RECOVERY_WORD_COUNT }, () => ""));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const boxes = useRef<Array<HTMLInputElement | null>>([]);
  // A new request object per paste: a second paste that ends on the same box still moves the focus there.
  const [focusRequest, setFocusRequest] = useState<{ box: number } | null>(null);

  useEffect(() => {
    if (focusRequest !== null) boxes.current[focusRequest.box]?.focus();
  }, [focusRequest]);

  const paste = (index: number) => (event: ClipboardEvent<HTMLInputElement>) => {
    const outcome = pasteRecoveryWords(words, index, event.clipboardData.getData("text"));
    if (!outcome) return;
    event.preventDefault();
    setWords(outcome.boxes);
    setFocusRequest({ box: outcome.focus });
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || words.some((word) => word === "")) return;
    setBusy(true);
    setError(null);
    try {
      onRecovered(await recoverWithRecoveryKey(words));
    } catch (failure) {
      setError(failure instanceof InvalidRecoveryKeyError ? text.invalid : authErrorMessage(failure));
      setBusy(false);
    }
  };

  return (
    <AuthCard title={text.title} subtitle={text.intro} wide>
      <form className="vn-auth-form" onSubmit={(event) => void submit(event)} noValidate>
        <div className="vn-recover-grid">
          {words.map((word, index) => (
            <label key={index} className="vn-recover-box">
              <span className="vn-recover-box__number">{index + 1}</span>
              <input
                ref={(element) => {
                  boxes.current[index] = element;
                }}
                className={joinClasses("vn-recover-box__input", word !== "" && !isRecoveryWord(word) && "vn-recover-box__input--invalid")}
                value={word}
                aria-label={`Word ${index + 1}`}
                aria-invalid={(word !== "" && !isRecoveryWord(word)) || undefined}
                autoComplete="off"
                autoCapitalize="off"
                spellCheck={false}
                autoFocus={index === 0}
                disabled={busy}
                data-testid={`recover-word-${index + 1}`}
                onPaste={paste(index)}
                onChange={(event) => {
                  const next = [...words];
                  next[index] = event.target.value.trim().toLowerCase();
                  setWords(next);
                }}
              />
            </label>
          ))}
        </div>
        {error && <Banner tone="danger" testId="recover-error">{error}</Banner>}
        {busy && <SecuringNotice />}
        <Button type="submit" variant="primary" size="lg" block disabled={busy || words.some((word) => word === "")} data-testid="recover-continue">
          {text.continue}
        </Button>
      </form>
    </AuthCard>
  );
}

function NewPassphraseStep({ recovered }: { recovered: RecoveredKey }) {
  const navigate = useNavigate();
  const [passphrase, setPassphrase] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const acceptable = isAcceptablePassphrase(passphrase, confirmation, null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || !acceptable) return;
    setBusy(true);
    setError(null);
    try {
      await finishRecovery(recovered, passphrase);
      navigate("/home", { replace: true });
    } catch (failure) {
      setError(authErrorMessage(failure));
      setBusy(false);
    }
  };

  return (
    <AuthCard title={text.newTitle} subtitle={text.newIntro}>
      <form className="vn-auth-form" onSubmit={(event) => void submit(event)} noValidate>
        <PassphraseFields
          passphrase={passphrase}
          confirmation={confirmation}
          onPassphraseChange={setPassphrase}
          onConfirmationChange={setConfirmation}
          accountPassword={null}
          testIdPrefix="recover-passphrase"
          disabled={busy}
          autoFocus
        />
        {error && <Banner tone="danger" testId="recover-error">{error}</Banner>}
        {busy && <SecuringNotice />}
        <Button type="submit" variant="primary" size="lg" block disabled={busy || !acceptable} data-testid="recover-finish">
          {text.finish}
        </Button>
      </form>
    </AuthCard>
  );
}

export function RecoverScreen() {
  const [recovered, setRecovered] = useState<RecoveredKey | null>(null);
  const kept = useRef<RecoveredKey | null>(null);
  kept.current = recovered;
  // A recovered key that was never given a passphrase leaves memory with the screen.
  useEffect(
    () => () => {
      const key = kept.current?.privateKey;
      if (key && !isIdentityKey(key)) key.fill(0);
    },
    [],
  );

  return (
    <AuthLayout testId="encryption-recover">
      {recovered ? <NewPassphraseStep recovered={recovered} /> : <WordsStep onRecovered={setRecovered} />}
      {!recovered && (
        <Link className="vn-auth-link" to="/encryption/unlock" replace data-testid="recover-back">
          {text.back}
        </Link>
      )}
    </AuthLayout>
  );
}
