// No schema here: the sign-in screen checks its e-mail with these rules alone, before the schema library loads.

/** What the sign-in forms check an e-mail against before sending: one @, no blanks, a dot after the @. */
export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const isEmailLike = (email: string): boolean => EMAIL_PATTERN.test(email.trim());

export const normalizeUsername = (value: string): string => value.trim().toLowerCase();

export type PasswordRule = "min_length" | "max_length" | "letter" | "digit" | "not_email";

/** The rules the checklist under password fields shows, in its order, with their texts. */
export const PASSWORD_CHECKLIST: ReadonlyArray<{ rule: PasswordRule; text: string }> = [
  { rule: "min_length", text: "At least 8 characters" },
  { rule: "letter", text: "Contains a letter" },
  { rule: "digit", text: "Contains a number" },
];

const LETTER = /\p{L}/u;
const DIGIT = /[0-9]/;

/** The broken strength rules of a new password, in their order; lengths count UTF-16 code units. */
export function passwordIssues(password: string, email?: string): PasswordRule[] {
  const issues: PasswordRule[] = [];
  if (password.length < 8) issues.push("min_length");
  if (password.length > 128) issues.push("max_length");
  if (!LETTER.test(password)) issues.push("letter");
  if (!DIGIT.test(password)) issues.push("digit");
  const account = email?.trim().toLowerCase() ?? "";
  if (account !== "" && password.trim().toLowerCase() === account) issues.push("not_email");
  return issues;
}

export const isPasswordAcceptable = (password: string, email?: string): boolean => passwordIssues(password, email).length === 0;

export type UsernameStatus =
  | { kind: "empty" }
  | { kind: "unchanged" }
  | { kind: "invalid"; message: string }
  | { kind: "checking" }
  | { kind: "available" }
  | { kind: "taken" }
  | { kind: "reserved" }
  | { kind: "unknown" };

/** A form may go ahead while the check runs or after it failed: the server decides then. */
export function usernameUsable(status: UsernameStatus): boolean {
  return status.kind === "available" || status.kind === "unchanged" || status.kind === "checking" || status.kind === "unknown";
}
