import { AtSign } from "lucide-react";
import { TextField } from "../../design/TextField";
import { authMessages } from "../auth-messages";
import type { UsernameStatus } from "../field-rules";

export const USERNAME_HINT = "3–30 characters: letters, numbers, _ and . — starts with a letter";

/** What the field shows under itself: an error, or a hint. */
export function usernameFieldMessage(value: string, status: UsernameStatus, serverError?: string | null): { error?: string; hint?: string } {
  if (serverError) return { error: serverError };
  switch (status.kind) {
    case "invalid":
      return { error: status.message };
    case "taken":
      return { error: authMessages.signUp.usernameTaken };
    case "reserved":
      return { error: "This username is reserved" };
    case "available":
      return { hint: `@${value.trim().toLowerCase()} is available` };
    case "checking":
      return { hint: "Checking…" };
    default:
      return { hint: USERNAME_HINT };
  }
}

export interface UsernameFieldProps {
  value: string;
  onChange: (value: string) => void;
  status: UsernameStatus;
  serverError?: string | null;
  testId?: string;
  autoFocus?: boolean;
}

export function UsernameField({ value, onChange, status, serverError, testId, autoFocus }: UsernameFieldProps) {
  const message = usernameFieldMessage(value, status, serverError);
  return (
    <TextField
      label="Username"
      value={value}
      maxLength={30}
      leftIcon={<AtSign size={14} aria-hidden="true" />}
      autoCapitalize="off"
      autoCorrect="off"
      spellCheck={false}
      autoComplete="username"
      autoFocus={autoFocus}
      data-testid={testId}
      onChange={(event) => onChange(event.target.value.toLowerCase().replace(/\s/g, ""))}
      {...message}
    />
  );
}
