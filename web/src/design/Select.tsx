import * as RadixSelect from "@radix-ui/react-select";
import { Check, ChevronDown } from "lucide-react";
import type { ReactNode } from "react";
import { joinClasses } from "./join-classes";
import "./menu.css";
import "./Select.css";

export interface SelectOption<V extends string = string> {
  value: V;
  label: ReactNode;
  className?: string;
  testId?: string;
}

export interface SelectProps<V extends string = string> {
  value: V;
  onChange: (value: V) => void;
  options: ReadonlyArray<SelectOption<V>>;
  ariaLabel?: string;
  testId?: string;
  triggerClassName?: string;
  width?: number | string;
  disabled?: boolean;
}

export function Select<V extends string = string>({
  value,
  onChange,
  options,
  ariaLabel,
  testId,
  triggerClassName,
  width,
  disabled,
}: SelectProps<V>) {
  const selected = options.find((option) => option.value === value);
  return (
    <RadixSelect.Root value={value} onValueChange={(next) => onChange(next as V)} disabled={disabled}>
      <RadixSelect.Trigger
        className={joinClasses("vn-select__trigger", triggerClassName)}
        aria-label={ariaLabel}
        data-testid={testId}
        style={width === undefined ? undefined : { width }}
      >
        <span className={joinClasses("vn-select__value", selected?.className)}>
          <RadixSelect.Value>{selected?.label}</RadixSelect.Value>
        </span>
        <RadixSelect.Icon className="vn-select__chevron">
          <ChevronDown size={14} aria-hidden="true" />
        </RadixSelect.Icon>
      </RadixSelect.Trigger>
      <RadixSelect.Portal>
        <RadixSelect.Content className="vn-menu vn-select__content" position="popper" sideOffset={4}>
          <RadixSelect.Viewport>
            {options.map((option) => (
              <RadixSelect.Item
                key={option.value}
                value={option.value}
                className={joinClasses("vn-menu__item vn-select__item", option.className)}
                data-testid={option.testId}
              >
                <RadixSelect.ItemText>{option.label}</RadixSelect.ItemText>
                <RadixSelect.ItemIndicator className="vn-select__check">
                  <Check size={14} aria-hidden="true" />
                </RadixSelect.ItemIndicator>
              </RadixSelect.Item>
            ))}
          </RadixSelect.Viewport>
        </RadixSelect.Content>
      </RadixSelect.Portal>
    </RadixSelect.Root>
  );
}
