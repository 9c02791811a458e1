import * as RadixContextMenu from "@radix-ui/react-context-menu";
import { useRef, type ReactElement } from "react";
import { MenuEntries, type MenuEntry, type MenuParts } from "./menu-entries";
import { noteMenuOpening } from "./menu-opener";

const PARTS: MenuParts = {
  Item: RadixContextMenu.Item,
  Separator: RadixContextMenu.Separator,
  Label: RadixContextMenu.Label,
};

export interface ContextMenuProps {
  /** The area that opens the menu on a right click. */
  children: ReactElement;
  entries: readonly MenuEntry[];
  restoreFocus?: boolean;
  /** Runs once the menu has gone, a turn after it closes. */
  onClosed?: () => void;
  onOpenChange?: (open: boolean) => void;
}

export function ContextMenu({ children, entries, restoreFocus = true, onClosed, onOpenChange }: ContextMenuProps) {
  const opener = useRef<HTMLElement>(null);
  return (
    <RadixContextMenu.Root
      onOpenChange={(open) => {
        if (open) noteMenuOpening(opener.current);
        onOpenChange?.(open);
      }}
    >
      <RadixContextMenu.Trigger asChild ref={opener}>{children}</RadixContextMenu.Trigger>
      <RadixContextMenu.Portal>
        <RadixContextMenu.Content
          className="vn-menu"
          onCloseAutoFocus={(event) => {
            if (!restoreFocus) event.preventDefault();
            onClosed?.();
          }}
        >
          <MenuEntries entries={entries} parts={PARTS} />
        </RadixContextMenu.Content>
      </RadixContextMenu.Portal>
    </RadixContextMenu.Root>
  );
}
