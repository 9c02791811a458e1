// The field kinds every authentication panel is built from, so that each type's fields read and
// behave alike: labelled, variable-aware, never spell-checked, and read-only together.
import { useId, type ChangeEvent, type ReactNode } from "react";
import { Select, type SelectOption } from "../../design/Select";
import { PasswordField } from "../../design/PasswordField";
import { TextField } from "../../design/TextField";
import { VariableInput } from "../../editor/VariableInput";

interface TextProps {
  label: string;
  placeholder: string;
  testId: string;
  value: string;
  onChange: (value: string) => void;
  readOnly: boolean;
  /** A password field, without variable suggestions so that nothing about the secret shows as one types. */
  secret?: boolean;
  hint?: ReactNode;
  footer?: ReactNode;
}

export function AuthTextField({ label, placeholder, testId, value, onChange, readOnly, secret = false, hint, footer }: TextProps) {
  const field = {
    label,
    placeholder,
    "data-testid": testId,
    value,
    onChange: (event: ChangeEvent<HTMLInputElement>) => onChange(event.target.value),
    readOnly,
    spellCheck: false,
    autoComplete: "off",
    hint,
    footer,
  };
  return secret ? <PasswordField {...field} /> : <TextField {...field} input={VariableInput} autoCapitalize="off" />;
}

interface SelectFieldProps<V extends string> {
  label: string;
  ariaLabel: string;
  testId: string;
  value: V;
  onChange: (value: V) => void;
  options: ReadonlyArray<SelectOption<V>>;
  width: number;
  disabled: boolean;
  /** Between the label and the select. */
  hint?: string;
  /** Beside the select, on its line. */
  aside?: ReactNode;
}

export function AuthSelectField<V extends string>({ label, ariaLabel, testId, value, onChange, options, width, disabled, hint, aside }: SelectFieldProps<V>) {
  return (
    <div className="vn-auth-panel__field">
      <span className="vn-auth-panel__label">{label}</span>
      {hint && <span className="vn-auth-panel__hint">{hint}</span>}
      <div className="vn-auth-panel__select-line">
        <Select
          ariaLabel={ariaLabel}
          testId={testId}
          triggerClassName="vn-auth-panel__select"
          value={value}
          onChange={onChange}
          options={options}
          width={width}
          disabled={disabled}
        />
        {aside}
      </div>
    </div>
  );
}

interface CheckboxProps {
  label: string;
  text: string;
  testId: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled: boolean;
}

export function AuthCheckboxField({ label, text, testId, checked, onChange, disabled }: CheckboxProps) {
  const id = useId();
  return (
    <div className="vn-auth-panel__field">
      <span className="vn-auth-panel__label">{label}</span>
      <label className="vn-auth-panel__check" htmlFor={id}>
        <input id={id} type="checkbox" data-testid={testId} checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
        {text}
      </label>
    </div>
  );
}

/** Options with test ids of the form `<prefix>-<value>`. */
export function optionsOf<V extends string>(labels: Readonly<Record<V, string>>, prefix: string, values: readonly V[] = Object.keys(labels) as V[]): SelectOption<V>[] {
  return values.map((value) => ({ value, label: labels[value], testId: `${prefix}-${value}` }));
}
