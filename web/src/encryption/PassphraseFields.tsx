import { Check, X } from "lucide-react";
import { PasswordField } from "../design/PasswordField";
import { encryptionTexts } from "./encryption-texts";
import { PASSPHRASE_MAX_LENGTH, passphraseRules } from "./passphrase-rules";

export interface PassphraseFieldsProps {
  passphrase: string;
  confirmation: string;
  onPassphraseChange: (value: string) => void;
  onConfirmationChange: (value: string) => void;
  accountPassword: string | null;
  testIdPrefix: string;
  labels?: { passphrase: string; confirm: string };
  disabled?: boolean;
  autoFocus?: boolean;
}

/** A new passphrase typed twice, with the rules it must meet under the second field. */
export function PassphraseFields({
  passphrase,
  confirmation,
  onPassphraseChange,
  onConfirmationChange,
  accountPassword,
  testIdPrefix,
  labels = encryptionTexts.setup,
  disabled = false,
  autoFocus = false,
}: PassphraseFieldsProps) {
  const rules = passphraseRules(passphrase, confirmation, accountPassword);
  return (
    <>
      <PasswordField
        label={labels.passphrase}
        autoComplete="new-password"
        maxLength={PASSPHRASE_MAX_LENGTH}
        value={passphrase}
        onChange={(event) => onPassphraseChange(event.target.value)}
        disabled={disabled}
        autoFocus={autoFocus}
        data-testid={testIdPrefix}
      />
      <PasswordField
        label={labels.confirm}
        autoComplete="new-password"
        maxLength={PASSPHRASE_MAX_LENGTH}
        value={confirmation}
        onChange={(event) => onConfirmationChange(event.target.value)}
        disabled={disabled}
        data-testid={`${testIdPrefix}-confirm`}
        footer={
          <ul className="vn-rules" data-testid={`${testIdPrefix}-rules`}>
            {rules.map((rule) => (
              <li key={rule.id} className={rule.ok ? "vn-rules__rule vn-rules__rule--ok" : "vn-rules__rule"} data-rule={rule.id} data-ok={rule.ok}>
                {rule.ok ? <Check size={12} aria-hidden="true" /> : <X size={10} aria-hidden="true" />}
                <span>{rule.label}</span>
              </li>
            ))}
          </ul>
        }
      />
    </>
  );
}
