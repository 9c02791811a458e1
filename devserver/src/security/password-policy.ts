export type PasswordRule = "min_length" | "max_length" | "letter" | "digit" | "not_email";

/** The broken strength rules of a new password, in a fixed order; empty when it is acceptable. */
export function passwordIssues(password: string, email?: string): PasswordRule[] {
  const issues: PasswordRule[] = [];
  if (password.length < 8) issues.push("min_length");
  if (password.length > 128) issues.push("max_length");
  if (!/\p{L}/u.test(password)) issues.push("letter");
  if (!/[0-9]/.test(password)) issues.push("digit");
  const normalisedEmail = email?.trim().toLowerCase() ?? "";
  if (normalisedEmail !== "" && password.trim().toLowerCase() === normalisedEmail) issues.push("not_email");
  return issues;
}
