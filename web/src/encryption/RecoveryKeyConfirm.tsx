import { useState, type FormEvent } from "react";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { TextField } from "../design/TextField";
import { encryptionTexts, RECOVERY_CONFIRM_WORDS } from "./encryption-texts";

const text = encryptionTexts.confirm;

export interface RecoveryKeyConfirmProps {
  words: readonly string[];
  submitLabel: string;
  busy: boolean;
  error: string | null;
  onConfirmed: () => void;
}

/** Three words of the new Recovery Key asked back, to be sure it was kept. */
export function RecoveryKeyConfirm({ words, submitLabel, busy, error, onConfirmed }: RecoveryKeyConfirmProps) {
  const [values, setValues] = useState<Record<number, string>>({});
  const [tried, setTried] = useState(false);
  const valueAt = (position: number) => values[position] ?? "";
  const matches = (position: number) => valueAt(position).trim().toLowerCase() === words[position - 1];
  const allFilled = RECOVERY_CONFIRM_WORDS.every((position) => valueAt(position).trim() !== "");

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!allFilled || busy) return;
    setTried(true);
    if (RECOVERY_CONFIRM_WORDS.every(matches)) onConfirmed();
  };

  return (
    <form className="vn-auth-form" onSubmit={submit} noValidate>
      <p className="vn-auth-card__subtitle">{text.intro}</p>
      {RECOVERY_CONFIRM_WORDS.map((position, index) => (
        <TextField
          key={position}
          label={text.word(position)}
          value={valueAt(position)}
          onChange={(event) => {
            setValues({ ...values, [position]: event.target.value });
            setTried(false);
          }}
          error={tried && !matches(position) ? text.mismatch : undefined}
          autoComplete="off"
          autoCapitalize="off"
          spellCheck={false}
          autoFocus={index === 0}
          data-testid={`enc-confirm-${position}`}
        />
      ))}
      {error && <Banner tone="danger" testId="enc-error">{error}</Banner>}
      <Button type="submit" variant="primary" size="lg" block loading={busy} disabled={!allFilled} data-testid="enc-finish">
        {submitLabel}
      </Button>
    </form>
  );
}
