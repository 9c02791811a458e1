import * as RadixDropdownMenu from "@radix-ui/react-dropdown-menu";
import { useRef, type ReactElement } from "react";
import { MenuEntries, type MenuEntry, type MenuParts } from "./menu-entries";
import { noteMenuOpening } from "./menu-opener";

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
  const opener = useRef<HTMLButtonElement>(null);
  return (
    <RadixDropdownMenu.Root
      onOpenChange={(open) => {
        if (open) noteMenuOpening(opener.current);
        onOpenChange?.(open);
      }}
    >
      <RadixDropdownMenu.Trigger asChild ref={opener}>{trigger}</RadixDropdownMenu.Trigger>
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
