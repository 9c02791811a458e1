import { useState, type ReactNode } from "react";
import { ConfirmDialog } from "../design/ConfirmDialog";
import { hasUnsavedWork } from "./unsaved-work";
import { installUpdate } from "./updater-store";

/**
 * Installing restarts the app. When edits would be lost by that, the user is asked first and may
 * cancel; otherwise the install starts at once.
 */
export function useGuardedInstall(): { requestInstall: () => void; confirmation: ReactNode } {
  const [asking, setAsking] = useState(false);
  const requestInstall = () => {
    if (hasUnsavedWork()) setAsking(true);
    else void installUpdate();
  };
  const confirmation = (
    <ConfirmDialog
      open={asking}
      onOpenChange={setAsking}
      title="Restart with unsaved changes?"
      message="Some tabs have changes that aren’t saved yet. Restarting to update discards them; new unsaved tabs come back after the restart."
      confirmLabel="Restart anyway"
      onConfirm={() => {
        setAsking(false);
        void installUpdate();
      }}
      testId="update-unsaved-confirm"
    />
  );
  return { requestInstall, confirmation };
}
