import type { ComponentPropsWithRef } from "react";

export interface VariableInputProps extends ComponentPropsWithRef<"input"> {
  wrapperClassName?: string;
}

/** A single-line input for text that may hold variable references; for now a plain text input. */
export function VariableInput({ wrapperClassName, type = "text", ...input }: VariableInputProps) {
  return (
    <span className={wrapperClassName}>
      <input type={type} {...input} />
    </span>
  );
}
