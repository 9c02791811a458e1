import { HTTP_METHODS, type HttpMethod } from "@velorn/shared";
import { memo } from "react";
import { joinClasses } from "./join-classes";
import { methodColorClass } from "./method-colors";
import { Select, type SelectOption } from "./Select";
import "./MethodSelect.css";

const METHOD_OPTIONS: ReadonlyArray<SelectOption<HttpMethod>> = HTTP_METHODS.map((method) => ({
  value: method,
  label: method,
  className: joinClasses("vn-method-option", methodColorClass(method)),
  testId: `method-option-${method}`,
}));

export interface MethodSelectProps {
  value: HttpMethod;
  onChange: (method: HttpMethod) => void;
  testId?: string;
  className?: string;
  disabled?: boolean;
}

/** Memoised: it sits beside fields typed into, and its menu of methods is costly to draw again. */
export const MethodSelect = memo(function MethodSelect({ value, onChange, testId, className, disabled }: MethodSelectProps) {
  return (
    <Select
      value={value}
      onChange={onChange}
      options={METHOD_OPTIONS}
      ariaLabel="HTTP method"
      testId={testId}
      triggerClassName={className}
      width={110}
      disabled={disabled}
    />
  );
});
