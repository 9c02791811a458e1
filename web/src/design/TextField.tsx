import { useId, type ComponentPropsWithRef, type ReactNode } from "react";
import { joinClasses } from "./join-classes";
import type { FieldInput } from "./field-input";
import "./TextField.css";

export interface TextFieldProps extends Omit<ComponentPropsWithRef<"input">, "value"> {
  label?: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  leftIcon?: ReactNode;
  rightSlot?: ReactNode;
  footer?: ReactNode;
  /** Shown in place of the plain input, such as one that marks variable references. */
  input?: FieldInput;
  value?: string;
}

/** A labelled input with its error or hint below; the input points at whichever is shown. */
export function TextField({ label, hint, error, leftIcon, rightSlot, footer, className, id, input: Input, ...input }: TextFieldProps) {
  const generatedId = useId();
  const fieldId = id ?? generatedId;
  const hasError = error !== undefined && error !== null && error !== false && error !== "";
  const hasHint = !hasError && hint !== undefined && hint !== null && hint !== false && hint !== "";
  const describedBy = hasError ? `${fieldId}-error` : hasHint ? `${fieldId}-hint` : undefined;
  const inputProps = {
    id: fieldId,
    "aria-invalid": hasError || undefined,
    "aria-describedby": describedBy,
    ...input,
    className: "vn-text-field__input",
  };
  return (
    <div className={joinClasses("vn-text-field", hasError && "vn-text-field--error", className)}>
      {label !== undefined && (
        <label className="vn-text-field__label" htmlFor={fieldId}>
          {label}
        </label>
      )}
      <div className="vn-text-field__control">
        {leftIcon && <span className="vn-text-field__icon">{leftIcon}</span>}
        {Input ? <Input {...inputProps} wrapperClassName="vn-text-field__variable" /> : <input {...inputProps} />}
        {rightSlot && <span className="vn-text-field__right">{rightSlot}</span>}
      </div>
      {hasError && (
        <div className="vn-text-field__error" id={`${fieldId}-error`}>
          {error}
        </div>
      )}
      {hasHint && (
        <div className="vn-text-field__hint" id={`${fieldId}-hint`}>
          {hint}
        </div>
      )}
      {footer}
    </div>
  );
}
