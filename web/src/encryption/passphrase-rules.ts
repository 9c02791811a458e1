import { encryptionTexts } from "./encryption-texts";

export const PASSPHRASE_MIN_LENGTH = 12;
export const PASSPHRASE_MAX_LENGTH = 256;

export type PassphraseRuleId = "length" | "differs" | "match";

export interface PassphraseRule {
  id: PassphraseRuleId;
  ok: boolean;
  label: string;
}

/** The rules in their order; `differs` only when the account password is known. Lengths count UTF-16 code units. */
export function passphraseRules(passphrase: string, confirmation: string, accountPassword: string | null): PassphraseRule[] {
  const labels = encryptionTexts.setup.rules;
  const rules: PassphraseRule[] = [{ id: "length", ok: passphrase.length >= PASSPHRASE_MIN_LENGTH, label: labels.length }];
  // An empty field differs from any password, but nothing typed yet meets a rule.
  if (accountPassword !== null) rules.push({ id: "differs", ok: passphrase !== "" && passphrase !== accountPassword, label: labels.differs });
  rules.push({ id: "match", ok: passphrase !== "" && passphrase === confirmation, label: labels.match });
  return rules;
}

export function isAcceptablePassphrase(passphrase: string, confirmation: string, accountPassword: string | null): boolean {
  return passphrase.length <= PASSPHRASE_MAX_LENGTH && passphraseRules(passphrase, confirmation, accountPassword).every((rule) => rule.ok);
}
