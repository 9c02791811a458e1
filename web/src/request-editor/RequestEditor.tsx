import type { RequestPayload } from "@velorn/shared";
import { memo, useCallback, useEffect, useRef } from "react";
import { useStore } from "zustand";
import { getCurrentDocument } from "../editor/editor-document";
import type { DocumentUpdate } from "../editor/use-editor-document";
import { useEditorDocument } from "../editor/use-editor-document";
import { ConflictBar } from "../item-editors/ConflictBar";
import { useBridge } from "../platform/bridge-context";
import { withSecretsMasked } from "../editor/variable-info";
import { buildSpecForItem, effectiveAuth, itemContext, variableLookupForItem } from "../requests/item-context";
import { responseStateStore } from "../requests/response-state";
import { sendRequest } from "../requests/send-request";
import { useCancelSend } from "../requests/use-cancel-send";
import { useSettings } from "../settings/settings-store";
import { useSyncSnapshot } from "../sync/sync-registry";
import { useWorkbench } from "../workbench/workbench-context";
import { tabActions } from "../workspace/tabs-store";
import { AuthPanel } from "./auth/AuthPanel";
import type { RequestUpdate } from "./panels/request-update";
import { RequestHeader } from "./RequestHeader";
import { RequestSections } from "./RequestSections";
import { UrlBar, type UrlBarProps } from "./UrlBar";
import { urlFocusMark } from "./url-focus-mark";
import "./request-editor.css";

/** The tab's URL bar, the one part of the editor that a send in flight changes: a send draws nothing else of it again. */
const TabUrlBar = memo(function TabUrlBar({ tabId, ...bar }: Omit<UrlBarProps, "sending"> & { tabId: string }) {
  const sending = useStore(responseStateStore, (states) => states[tabId]?.status === "loading");
  return <UrlBar {...bar} sending={sending} />;
});

/** The editor of one request or draft tab: its header, URL bar and sections. Every edit goes into the tab's draft. */
export function RequestEditor({ itemId }: { itemId: string }) {
  const { store, userId, workspace, appVersion } = useWorkbench();
  const bridge = useBridge();
  const { items } = useSyncSnapshot(store);
  const document = useEditorDocument(store, itemId);
  const defaultTimeoutMs = useSettings((settings) => settings.requests.timeoutMs);
  const urlField = useRef<HTMLInputElement | null>(null);
  const cancelSend = useCancelSend(itemId);
  // The same functions from render to render, so that the URL bar is not drawn again for a keystroke in the body.
  const readRequest = useCallback(() => getCurrentDocument(store, itemId) as RequestPayload | undefined, [store, itemId]);
  const send = useCallback(() => void sendRequest(bridge, store, itemId, appVersion), [bridge, store, itemId, appVersion]);

  useEffect(() => {
    // Not cancelled on clean-up: the mark is taken once, and a focus after unmounting finds no field.
    if (urlFocusMark.take(itemId)) setTimeout(() => urlField.current?.focus(), 0);
  }, [itemId]);

  if (!document.current || (!document.draftTab && !items.has(itemId))) return null;
  const request = document.current as RequestPayload;
  const update = document.update as (change: DocumentUpdate) => void as RequestUpdate;
  // Scripts, variables and inherited auth belong to saved items; a draft has no place in the tree yet.
  const subject = document.draftTab ? "" : itemId;
  const context = itemContext(store, subject);
  // Shown, never sent: secrets stay masked in the headers it lists.
  const preview = buildSpecForItem(context, request, appVersion, "preview", withSecretsMasked(variableLookupForItem(store, subject)));
  const resolved = effectiveAuth(context, request.auth);

  return (
    <div className="vn-request-editor" data-testid="request-editor">
      <RequestHeader itemId={itemId} name={request.name} dirty={document.dirty} draftTab={document.draftTab} update={update} />
      <TabUrlBar
        tabId={itemId}
        method={request.method}
        url={request.url}
        readRequest={readRequest}
        update={update}
        onSend={send}
        onCancel={cancelSend}
        urlRef={urlField}
      />
      {/* Under the URL bar, which stays where it is when the bar appears: the user may be typing there. */}
      {document.conflict && <ConflictBar itemId={itemId} noun="request" testId="request-conflict" />}
      <RequestSections
        tabId={itemId}
        workspaceId={workspace.id}
        request={request}
        update={update}
        hidden={preview.ok ? preview.hiddenHeaders : []}
        warnings={preview.ok ? preview.warnings : []}
        defaultTimeoutMs={defaultTimeoutMs}
        authPanel={
          <AuthPanel
            auth={request.auth}
            onChange={(auth) => update({ auth })}
            allowInherit
            resolved={resolved}
            onOpenSource={(sourceId) => tabActions.open(userId, workspace.id, sourceId)}
            readOnly={false}
            itemId={itemId}
          />
        }
      />
    </div>
  );
}
