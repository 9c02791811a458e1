import { copyName, ITEM_NAME_MAX, type RequestPayload } from "@velorn/shared";
import { useState, type FormEvent } from "react";
import { useStore } from "zustand";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { Dialog } from "../../design/Dialog";
import { useToast } from "../../design/Toast";
import { getCurrentDocument, getRequestDocument } from "../../editor/editor-document";
import { TextField } from "../../design/TextField";
import { useBridge } from "../../platform/bridge-context";
import { handOverFiles } from "../../request-editor/panels/carried-files";
import { moveResponseState } from "../../requests/response-state";
import { dialogActions, dialogsStore } from "../../settings/dialogs-store";
import { isDraftId, tabActions } from "../../workspace/tabs-store";
import { useWorkbench } from "../workbench-context";
import { isContainer } from "./drop-rules";
import { LocationPicker } from "./LocationPicker";
import { runTreeAction } from "./tree-action";

const NO_LOCATION = "Choose a collection or folder to save to.";

/** Saves a tab's request as a new item: a draft tab becomes that item, Save As opens the copy beside it. */
export function SaveRequestDialog() {
  const request = useStore(dialogsStore, (state) => state.saveRequest);
  return request ? <SaveRequestForm key={`${request.tabId}:${request.mode}`} tabId={request.tabId} mode={request.mode} /> : null;
}

function SaveRequestForm({ tabId, mode }: { tabId: string; mode: "save" | "saveAs" }) {
  const { store, userId, workspace } = useWorkbench();
  const bridge = useBridge();
  const toast = useToast();
  const [name, setName] = useState(() => {
    const document = getCurrentDocument(store, tabId);
    const current = document && "name" in document ? document.name : undefined;
    if (current === undefined) return "New Request";
    return mode === "saveAs" ? copyName(current) : current;
  });
  const [location, setLocation] = useState<string | null>(() => (isDraftId(tabId) ? null : (store.get(tabId)?.parentId ?? null)));
  const [error, setError] = useState<string | null>(null);
  const [newCollection, setNewCollection] = useState<string | null>(null);

  const choose = (id: string) => {
    setLocation(id);
    setError(null);
  };
  const createCollection = () => {
    const trimmed = (newCollection ?? "").trim();
    if (trimmed === "") return;
    const created = runTreeAction(toast, "Couldn't create the collection", () => store.createCollection(trimmed));
    if (!created) return;
    choose(created.id);
    setNewCollection(null);
  };
  const save = () => {
    const parent = location === null ? undefined : store.get(location);
    // A container deleted meanwhile (here or on another device) is no place to save to.
    if (!parent || parent.deleted || !isContainer(parent)) return setError(NO_LOCATION);
    const document = getRequestDocument(store, tabId);
    const trimmed = name.trim();
    const fields = { ...document, name: trimmed === "" ? (document?.name ?? "New Request") : trimmed };
    const created = runTreeAction(toast, "Couldn't save the request", () => store.createRequest(parent.id, fields));
    if (!created) return;
    if (mode === "save") {
      // The same request, now saved: its rows keep the files picked for them. A copy (Save As) does not.
      const body = (created.payload as RequestPayload | null)?.body;
      if (body) void handOverFiles(bridge, { workspaceId: workspace.id, requestId: tabId }, { workspaceId: workspace.id, requestId: created.id }, body);
      tabActions.moveTab(userId, workspace.id, tabId, created.id);
      moveResponseState(tabId, created.id);
    } else {
      tabActions.open(userId, workspace.id, created.id);
    }
    toast(mode === "save" ? "Request saved" : "Request copied", "success");
    dialogActions.close();
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    save();
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && dialogActions.close()}
      title={mode === "saveAs" ? "Save request as" : "Save request"}
      size="md"
      testId="save-request-dialog"
      footer={
        <>
          <Button onClick={() => dialogActions.close()}>Cancel</Button>
          <Button variant="primary" data-testid="save-request-submit" disabled={location === null} onClick={save}>
            Save
          </Button>
        </>
      }
    >
      <form onSubmit={submit}>
        <TextField label="Request name" value={name} maxLength={ITEM_NAME_MAX} autoFocus data-testid="save-request-name" onChange={(event) => setName(event.target.value)} />
      </form>
      <div className="vn-save-request__caption">Save to</div>
      <LocationPicker store={store} value={location} onChange={choose} testId="save-request-location" />
      {newCollection === null ? (
        <Button size="sm" variant="ghost" className="vn-save-request__new" data-testid="save-request-new-collection" onClick={() => setNewCollection("")}>
          New collection
        </Button>
      ) : (
        <div className="vn-save-request__new-row">
          <TextField
            aria-label="New collection name"
            placeholder="New collection name"
            value={newCollection}
            autoFocus
            data-testid="save-request-new-collection-name"
            onChange={(event) => setNewCollection(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== "Enter") return;
              event.preventDefault();
              createCollection();
            }}
          />
          <Button size="sm" variant="secondary" data-testid="save-request-new-collection-create" onClick={createCollection}>
            Create
          </Button>
        </div>
      )}
      {error && (
        <Banner tone="danger" testId="save-request-error">
          {error}
        </Banner>
      )}
    </Dialog>
  );
}
