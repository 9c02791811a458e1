import * as RadixTabs from "@radix-ui/react-tabs";
import type { ReactNode } from "react";
import { joinClasses } from "./join-classes";
import "./Tabs.css";

export interface TabItem<V extends string = string> {
  value: V;
  label: ReactNode;
  count?: number;
  suffix?: ReactNode;
  testId?: string;
}

export interface TabsProps<V extends string = string> {
  value: V;
  onChange: (value: V) => void;
  items: ReadonlyArray<TabItem<V>>;
  ariaLabel?: string;
  className?: string;
}

export function Tabs<V extends string = string>({ value, onChange, items, ariaLabel, className }: TabsProps<V>) {
  return (
    <RadixTabs.Root value={value} onValueChange={(next) => onChange(next as V)}>
      <RadixTabs.List className={joinClasses("vn-tabs", className)} aria-label={ariaLabel}>
        {items.map((item) => (
          <RadixTabs.Trigger
            key={item.value}
            value={item.value}
            className="vn-tabs__tab"
            data-testid={item.testId}
            // The strip is only the tabs; each screen draws the chosen part itself, so there is no panel
            // for the tab to point at.
            aria-controls={undefined}
          >
            {item.label}
            {item.count !== undefined && item.count > 0 && <span className="vn-tabs__count">({item.count})</span>}
            {item.suffix}
          </RadixTabs.Trigger>
        ))}
      </RadixTabs.List>
    </RadixTabs.Root>
  );
}
