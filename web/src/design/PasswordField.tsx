import { Eye, EyeOff } from "lucide-react";
import { useState } from "react";
import { IconButton } from "./IconButton";
import { TextField, type TextFieldProps } from "./TextField";

/** A password input that can be shown as plain text. */
export function PasswordField({ autoComplete = "current-password", ...props }: TextFieldProps) {
  const [shown, setShown] = useState(false);
  return (
    <TextField
      {...props}
      type={shown ? "text" : "password"}
      autoComplete={autoComplete}
      rightSlot={
        <IconButton
          label={shown ? "Hide password" : "Show password"}
          tooltip={false}
          // Out of the Tab order: a key typed on it after Tab would show the secret.
          tabIndex={-1}
          icon={shown ? <EyeOff size={14} /> : <Eye size={14} />}
          onClick={() => setShown((value) => !value)}
        />
      }
    />
  );
}
