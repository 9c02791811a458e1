import type { ReactNode } from "react";
import { Button } from "./Button";
import { Dialog } from "./Dialog";

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  message: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  onConfirm: () => void;
  tone?: "danger" | "primary";
  busy?: boolean;
  /** Names the buttons (`<testId>-confirm`, `<testId>-cancel`) and, unless dialogTestId does, the dialog. */
  testId?: string;
  dialogTestId?: string;
}

export function ConfirmDialog({
  open,
  onOpenChange,
  title,
  message,
  confirmLabel,
  cancelLabel = "Cancel",
  onConfirm,
  tone = "danger",
  busy = false,
  testId = "confirm-dialog",
  dialogTestId = testId,
}: ConfirmDialogProps) {
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={title}
      description={message}
      busy={busy}
      testId={dialogTestId}
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={() => onOpenChange(false)} data-testid={`${testId}-cancel`}>
            {cancelLabel}
          </Button>
          <Button variant={tone} loading={busy} onClick={onConfirm} data-testid={`${testId}-confirm`}>
            {confirmLabel}
          </Button>
        </>
      }
    />
  );
}
