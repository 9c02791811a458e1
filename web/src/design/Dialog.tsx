import * as RadixDialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { IconButton } from "./IconButton";
import { focusBeforeMenu } from "./menu-opener";
import { RegionBoundary } from "./RegionBoundary";
import "./Dialog.css";

export interface DialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  size?: "sm" | "md" | "lg";
  busy?: boolean;
  testId?: string;
  /**
   * Where the focus goes on closing when what had it before the dialog opened is gone (a menu item, a
   * closed tab's button) or unknown; without it the focus then falls to the page.
   */
  returnFocus?: () => HTMLElement | null | undefined;
}

const FIELDS = 'input:not([type="hidden"], [hidden], :disabled), textarea:not(:disabled), select:not(:disabled), [contenteditable="true"], [role="combobox"], [role="textbox"]';

/**
 * What takes the focus on opening, so that the hand starts where the work is rather than on the close
 * button: the element marked data-dialog-focus, else the first field, else the primary action, else
 * the first action of the footer (a destructive confirmation's Cancel).
 */
function openingFocus(dialog: HTMLElement): HTMLElement | null {
  return (
    dialog.querySelector<HTMLElement>("[data-dialog-focus]") ??
    dialog.querySelector<HTMLElement>(`.vn-dialog__body :is(${FIELDS})`) ??
    dialog.querySelector<HTMLElement>(".vn-dialog__footer .vn-button--primary:not(:disabled)") ??
    dialog.querySelector<HTMLElement>(".vn-dialog__footer button:not(:disabled)")
  );
}

export function Dialog({ open, onOpenChange, title, description, children, footer, size = "sm", busy = false, testId, returnFocus }: DialogProps) {
  const opener = useRef<Element | null>(null);
  // While busy the work must finish first: every way of closing is dropped, opening still passes.
  const requestOpenChange = (next: boolean) => {
    if (!next && busy) return;
    onOpenChange(next);
  };
  const holdWhileBusy = (event: Event) => {
    if (busy) event.preventDefault();
  };
  const focusOnOpen = (event: Event) => {
    opener.current = focusBeforeMenu(document.activeElement);
    const first = openingFocus(event.currentTarget as HTMLElement);
    if (!first) return;
    event.preventDefault();
    first.focus();
  };
  // Back to what had the focus before, while it is still there; else to the caller's choice.
  const focusOnClose = (event: Event) => {
    const before = opener.current;
    opener.current = null;
    // A dialog opened in this one's place (Save after "Don't save / Save") has taken the focus by now.
    if (document.activeElement?.closest('[role="dialog"], [role="alertdialog"]')) {
      event.preventDefault();
      return;
    }
    const target = before instanceof HTMLElement && before !== document.body && before.isConnected ? before : returnFocus?.();
    if (!target) return;
    event.preventDefault();
    target.focus();
  };
  return (
    <RadixDialog.Root open={open} onOpenChange={requestOpenChange}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="vn-dialog__overlay" />
        <RadixDialog.Content
          className={`vn-dialog vn-dialog--${size}`}
          data-testid={testId}
          aria-busy={busy || undefined}
          onOpenAutoFocus={focusOnOpen}
          onCloseAutoFocus={focusOnClose}
          onEscapeKeyDown={holdWhileBusy}
          onInteractOutside={holdWhileBusy}
          {...(description ? {} : { "aria-describedby": undefined })}
        >
          <header className="vn-dialog__header">
            <RadixDialog.Title className="vn-dialog__title">{title}</RadixDialog.Title>
            <RadixDialog.Close asChild>
              <IconButton label="Close" icon={<X size={16} />} tooltip={false} data-testid="dialog-close" />
            </RadixDialog.Close>
          </header>
          {description && <RadixDialog.Description className="vn-dialog__description">{description}</RadixDialog.Description>}
          {children !== undefined && (
            <div className="vn-dialog__body">
              <RegionBoundary region="This dialog">{children}</RegionBoundary>
            </div>
          )}
          {footer && <footer className="vn-dialog__footer">{footer}</footer>}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
