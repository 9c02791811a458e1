import { ChevronDown } from "lucide-react";
import { memo, useEffect, useState } from "react";
import { Button } from "../design/Button";
import { DropdownMenu } from "../design/DropdownMenu";
import { useToast } from "../design/Toast";
import { renameSavedItem, saveDocument } from "../editor/editor-document";
import { dialogActions } from "../settings/dialogs-store";
import { useSyncSnapshot } from "../sync/sync-registry";
import { FavouriteStar } from "../workbench/tree/FavouriteStar";
import { InlineRenameInput } from "../workbench/tree/InlineRenameInput";
import { useWorkbench } from "../workbench/workbench-context";
import type { RequestUpdate } from "./panels/request-update";
import { requestCrumbs } from "./request-crumbs";

export interface RequestHeaderProps {
  itemId: string;
  name: string;
  dirty: boolean;
  draftTab: boolean;
  update: RequestUpdate;
}

/**
 * Where the request lives and what it is called, with its favourite star and the save controls.
 * Drawn again only when one of these changes, not on every keystroke in the request.
 */
export const RequestHeader = memo(function RequestHeader({ itemId, name, dirty, draftTab, update }: RequestHeaderProps) {
  const { store, canEditItems } = useWorkbench();
  const snapshot = useSyncSnapshot(store);
  const [renaming, setRenaming] = useState(false);
  // Set by a save of real changes; the button spins while that save is on its way to the server.
  const [awaitingSave, setAwaitingSave] = useState(false);
  const toast = useToast();
  const uploading = snapshot.status === "saving";
  useEffect(() => {
    if (!uploading) setAwaitingSave(false);
  }, [uploading]);

  const crumbs = draftTab ? [] : requestCrumbs(snapshot.items, itemId);
  const rename = (name: string) => {
    setRenaming(false);
    if (draftTab) update({ name });
    else renameSavedItem(store, itemId, name);
  };
  const save = () => {
    const outcome = saveDocument(store, itemId);
    if (outcome === "needs-location") dialogActions.openSave(itemId, "save");
    else if (typeof outcome === "object") toast(outcome.refused, "danger");
    else if (dirty) setAwaitingSave(true);
  };

  return (
    <div className="vn-request-header">
      <div className="vn-request-header__crumbs" data-testid="request-crumbs">
        {crumbs.map((name, index) => (
          <span key={index} className="vn-request-header__crumb">
            {name}
            <span className="vn-request-header__separator"> / </span>
          </span>
        ))}
        {renaming ? (
          <InlineRenameInput initial={name} onCommit={rename} onCancel={() => setRenaming(false)} testId="request-name-input" maxLength={200} />
        ) : (
          <button
            type="button"
            className="vn-request-header__name"
            data-testid="request-name"
            disabled={!canEditItems}
            title={name}
            onClick={() => setRenaming(true)}
          >
            {name}
          </button>
        )}
      </div>
      {!draftTab && <FavouriteStar itemId={itemId} testId="request-star" />}
      <span className="vn-request-header__spacer" />
      {!canEditItems && dirty && (
        <span className="vn-request-header__view-only" data-testid="request-view-only">
          Changes can't be saved (view only)
        </span>
      )}
      {canEditItems && (
        <div className="vn-request-header__save">
          <Button size="sm" variant="secondary" data-testid="request-save" disabled={!draftTab && !dirty} loading={awaitingSave && uploading} onClick={save}>
            Save
          </Button>
          {!draftTab && (
            <DropdownMenu
              align="end"
              entries={[{ label: "Save As…", testId: "request-save-as", onSelect: () => dialogActions.openSave(itemId, "saveAs") }]}
              trigger={
                <Button size="sm" variant="secondary" className="vn-request-header__save-menu" aria-label="More save options" data-testid="request-save-menu">
                  <ChevronDown size={14} aria-hidden="true" />
                </Button>
              }
            />
          )}
        </div>
      )}
    </div>
  );
});
