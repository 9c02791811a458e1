import { TextField, type TextFieldProps } from "../../design/TextField";
import { authMessages } from "../auth-messages";

/** The account e-mail field of the signed-out forms. */
export function EmailField({ value, onValueChange, ...props }: Omit<TextFieldProps, "onChange"> & { onValueChange: (value: string) => void }) {
  return (
    <TextField
      label={authMessages.signIn.email}
      type="email"
      placeholder="you@example.com"
      autoComplete="email"
      value={value}
      onChange={(event) => onValueChange(event.target.value)}
      {...props}
    />
  );
}
