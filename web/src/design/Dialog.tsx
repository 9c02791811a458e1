import * as RadixDialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { IconButton } from "./IconButton";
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
}

export function Dialog({ open, onOpenChange, title, description, children, footer, size = "sm", busy = false, testId }: DialogProps) {
  // While busy the work must finish first: every way of closing is dropped, opening still passes.
  const requestOpenChange = (next: boolean) => {
    if (!next && busy) return;
    onOpenChange(next);
  };
  const holdWhileBusy = (event: Event) => {
    if (busy) event.preventDefault();
  };
  return (
    <RadixDialog.Root open={open} onOpenChange={requestOpenChange}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="vn-dialog__overlay" />
        <RadixDialog.Content
          className={`vn-dialog vn-dialog--${size}`}
          data-testid={testId}
          aria-busy={busy || undefined}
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
          {children !== undefined && <div className="vn-dialog__body">{children}</div>}
          {footer && <footer className="vn-dialog__footer">{footer}</footer>}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
