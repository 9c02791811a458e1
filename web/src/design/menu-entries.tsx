import type { ComponentType, ReactNode } from "react";
import { joinClasses } from "./join-classes";
import "./menu.css";

export type MenuEntry =
  | {
      kind?: "item";
      label: string;
      onSelect: () => void;
      testId?: string;
      shortcut?: string;
      danger?: boolean;
      disabled?: boolean;
      icon?: ReactNode;
    }
  | { kind: "separator" }
  /**
   * A line that is not chosen: a section heading, or (`plain`) text shown as written, such as a
   * description or a user's name, which a heading's capitals would distort.
   */
  | { kind: "label"; label: ReactNode; testId?: string; plain?: boolean };

interface ItemPartProps {
  className?: string;
  disabled?: boolean;
  onSelect?: () => void;
  "data-testid"?: string;
  children?: ReactNode;
}

/** The matching parts of a menu primitive; drop-down and context menus draw entries alike. */
export interface MenuParts {
  Item: ComponentType<ItemPartProps>;
  Separator: ComponentType<{ className?: string }>;
  Label: ComponentType<{ className?: string; children?: ReactNode; "data-testid"?: string }>;
}

export function MenuEntries({ entries, parts }: { entries: readonly MenuEntry[]; parts: MenuParts }) {
  const { Item, Separator, Label } = parts;
  // One entry's icon gives every entry its column, so the labels line up; with none, none is indented.
  const iconColumn = entries.some((entry) => (entry.kind ?? "item") === "item" && "icon" in entry && entry.icon !== undefined);
  return (
    <>
      {entries.map((entry, index) => {
        if (entry.kind === "separator") return <Separator key={index} className="vn-menu__separator" />;
        if (entry.kind === "label")
          return (
            <Label key={index} className={joinClasses("vn-menu__label", entry.plain && "vn-menu__label--plain")} data-testid={entry.testId}>
              {entry.label}
            </Label>
          );
        return (
          <Item
            key={index}
            className={joinClasses("vn-menu__item", entry.danger && "vn-menu__item--danger")}
            disabled={entry.disabled}
            onSelect={entry.onSelect}
            data-testid={entry.testId}
          >
            {iconColumn && <span className="vn-menu__icon">{entry.icon}</span>}
            <span className="vn-menu__text">{entry.label}</span>
            {entry.shortcut && <span className="vn-menu__shortcut">{entry.shortcut}</span>}
          </Item>
        );
      })}
    </>
  );
}
