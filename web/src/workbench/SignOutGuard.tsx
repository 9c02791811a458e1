import { useState, type ReactNode } from "react";
import { ConfirmDialog } from "../design/ConfirmDialog";
import { unsavedTabs } from "../editor/editor-document";

/**
 * Signing out leaves the workbench. When tabs hold unsaved changes the user is asked first, as
 * closing one of them asks; the changes stay on the device for the next sign-in either way.
 */
export function useGuardedSignOut(signOut: () => void): { requestSignOut: () => void; confirmation: ReactNode } {
  const [asking, setAsking] = useState(false);
  const requestSignOut = () => {
    if (unsavedTabs().length > 0) setAsking(true);
    else signOut();
  };
  const confirmation = (
    <ConfirmDialog
      open={asking}
      onOpenChange={setAsking}
      title="Unsaved changes"
      message="Some tabs have changes that aren’t saved yet. They stay on this device and come back when you sign in again."
      confirmLabel="Sign out"
      onConfirm={() => {
        setAsking(false);
        signOut();
      }}
      testId="signout-unsaved"
    />
  );
  return { requestSignOut, confirmation };
}
