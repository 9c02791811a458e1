import * as RadixDropdownMenu from "@radix-ui/react-dropdown-menu";
import type { ReactElement } from "react";
import { MenuEntries, type MenuEntry, type MenuParts } from "./menu-entries";

const PARTS: MenuParts = {
  Item: RadixDropdownMenu.Item,
  Separator: RadixDropdownMenu.Separator,
  Label: RadixDropdownMenu.Label,
};

export interface DropdownMenuProps {
  trigger: ReactElement;
  entries: readonly MenuEntry[];
  align?: "start" | "center" | "end";
  onOpenChange?: (open: boolean) => void;
  restoreFocus?: boolean;
}

export function DropdownMenu({ trigger, entries, align = "start", onOpenChange, restoreFocus = true }: DropdownMenuProps) {
  return (
    <RadixDropdownMenu.Root onOpenChange={onOpenChange}>
      <RadixDropdownMenu.Trigger asChild>{trigger}</RadixDropdownMenu.Trigger>
      <RadixDropdownMenu.Portal>
        <RadixDropdownMenu.Content
          className="vn-menu"
          align={align}
          sideOffset={4}
          onCloseAutoFocus={restoreFocus ? undefined : (event) => event.preventDefault()}
        >
          <MenuEntries entries={entries} parts={PARTS} />
        </RadixDropdownMenu.Content>
      </RadixDropdownMenu.Portal>
    </RadixDropdownMenu.Root>
  );
}
