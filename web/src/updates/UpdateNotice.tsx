import { Download } from "lucide-react";
import type { ReactNode } from "react";
import { useStore } from "zustand";
import { Button } from "../design/Button";
import { downloadLine } from "./update-texts";
import { dismissUpdate, installUpdate, noticeShown, updaterStore } from "./updater-store";
import "./UpdateNotice.css";

/** The banner that offers an update the checks found; shown above every screen. */
export function UpdateNotice() {
  const state = useStore(updaterStore);
  if (!noticeShown(state) || !state.update) return null;
  const installing = state.status === "installing";
  let detail: ReactNode;
  if (installing) detail = <span data-testid="update-progress">{downloadLine(state.progress)}</span>;
  else if (state.error !== null)
    detail = (
      <span className="vn-update-notice__error" data-testid="update-error">
        The update failed: {state.error}
      </span>
    );
  else detail = <span>Restart to update. Your unsaved tabs come back after the restart.</span>;
  return (
    <div className="vn-update-notice" role="status" data-testid="update-notice">
        <Download className="vn-update-notice__icon" size={16} aria-hidden="true" />
        <div className="vn-update-notice__text">
          <strong>Velorn {state.update.version} is available</strong>
          {detail}
        </div>
        {!installing && (
          <div className="vn-update-notice__actions">
            <Button variant="ghost" size="sm" onClick={dismissUpdate} data-testid="update-later">
              Later
            </Button>
            <Button variant="primary" size="sm" onClick={() => void installUpdate()} data-testid="update-install">
              Restart to update
            </Button>
          </div>
        )}
    </div>
  );
}
