import { useState, type FormEvent } from "react";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { TextField } from "../../design/TextField";
import { isSecondFactorCode } from "./account-settings";

export interface CodePromptProps {
  submitLabel: string;
  busy: boolean;
  error: string | null;
  onSubmit: (code: string) => void;
  onCancel: () => void;
}

/** Asks for proof of the second factor before a change to it: an authenticator code or a recovery code. */
export function CodePrompt({ submitLabel, busy, error, onSubmit, onCancel }: CodePromptProps) {
  const [typed, setTyped] = useState("");
  const usable = isSecondFactorCode(typed) && !busy;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (usable) onSubmit(typed.trim().toLowerCase());
  };

  return (
    <form className="vn-account-section__form" onSubmit={submit} noValidate>
      <TextField
        label="Authenticator code or recovery code"
        value={typed}
        autoComplete="one-time-code"
        autoFocus
        spellCheck={false}
        disabled={busy}
        onChange={(event) => setTyped(event.target.value)}
        data-testid="tfa-prompt-code"
      />
      {error && <Banner tone="danger" testId="tfa-error">{error}</Banner>}
      <div className="vn-account-section__actions">
        <Button variant="ghost" disabled={busy} onClick={onCancel} data-testid="tfa-cancel">
          Cancel
        </Button>
        <Button type="submit" variant="primary" loading={busy} disabled={!usable} data-testid="tfa-prompt-submit">
          {submitLabel}
        </Button>
      </div>
    </form>
  );
}
