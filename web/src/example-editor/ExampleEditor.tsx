import { RequestPayload, type ExamplePayload, type KeyValueRow } from "@velorn/shared";
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { Banner } from "../design/Banner";
import { KeyValueTable } from "../design/KeyValueTable";
import { MethodSelect } from "../design/MethodSelect";
import { SplitPane } from "../design/SplitPane";
import { Tabs } from "../design/Tabs";
import { CodeEditor } from "../editor/code/CodeEditor";
import { useEditorDocument } from "../editor/use-editor-document";
import { VariableInput } from "../editor/VariableInput";
import { ConflictBar } from "../item-editors/ConflictBar";
import { renameSavedItem } from "../editor/editor-document";
import { ItemNameButton } from "../item-editors/ItemNameButton";
import { ItemVariableContext } from "../item-editors/ItemVariableContext";
import { SaveButton } from "../item-editors/SaveButton";
import { BodyPanel } from "../request-editor/panels/BodyPanel";
import type { RequestUpdate } from "../request-editor/panels/request-update";
import { useSyncSnapshot } from "../sync/sync-registry";
import { itemName } from "../workbench/tree/item-labels";
import { useWorkbench } from "../workbench/workbench-context";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { base64ByteSize, exampleBodyLanguage, parseExampleStatus } from "./example-body-language";
import "../item-editors/item-editors.css";
import "./example-editor.css";

type RequestSection = "headers" | "body";
type ResponseSection = "body" | "headers";
type ExampleRequest = ExamplePayload["request"];
type ExampleResponse = ExamplePayload["response"];

const NO_WARNINGS: readonly string[] = [];

/** The example's request as the request panels know it: its fields over a request's defaults. */
function asRequestDocument(example: ExamplePayload): RequestPayload {
  return RequestPayload.parse({ ...example.request, name: example.name });
}

const requestPart = ({ method, url, headers, body }: RequestPayload): ExampleRequest => ({ method, url, headers, body });

const filledHeaders = (rows: readonly KeyValueRow[]) => rows.filter((row) => row.enabled && row.key !== "").length;

function StatusField({ status, onChange, readOnly }: { status: number; onChange: (status: number) => void; readOnly: boolean }) {
  // The field keeps what is typed, so that a number on its way to a valid status can be written.
  const [text, setText] = useState(String(status));
  useEffect(() => setText((shown) => (parseExampleStatus(shown) === status ? shown : String(status))), [status]);
  return (
    <input
      type="number"
      className="vn-example__status"
      min={100}
      max={599}
      step={1}
      aria-label="Status"
      value={text}
      readOnly={readOnly}
      onChange={(event) => {
        setText(event.target.value);
        const parsed = parseExampleStatus(event.target.value);
        if (parsed !== null && parsed !== status) onChange(parsed);
      }}
      onBlur={() => setText(String(status))}
      data-testid="example-status"
    />
  );
}

/** The editor of an example: the request as it was sent above the response as it came back. */
export function ExampleEditor({ itemId }: { itemId: string }) {
  const { store, canEditItems } = useWorkbench();
  const { items } = useSyncSnapshot(store);
  const document = useEditorDocument(store, itemId);
  const stored = useStore(tabsStore, (state) => state.subTabs[itemId]);
  const [responseSection, setResponseSection] = useState<ResponseSection>("body");
  const item = items.get(itemId);
  const example = document.current as ExamplePayload | undefined;
  if (!item || item.type !== "example" || (item.deleted && !document.conflict) || !example) return null;

  const readOnly = !canEditItems;
  const requestSection: RequestSection = stored === "headers" ? "headers" : "body";
  const parent = item.parentId === null ? undefined : items.get(item.parentId);
  const setRequest = (patch: Partial<ExampleRequest>) =>
    document.update((current) => {
      const doc = current as ExamplePayload;
      return { ...doc, request: { ...doc.request, ...patch } };
    });
  const setResponse = (patch: Partial<ExampleResponse>) =>
    document.update((current) => {
      const doc = current as ExamplePayload;
      return { ...doc, response: { ...doc.response, ...patch } };
    });
  const updateAsRequest: RequestUpdate = (change) =>
    document.update((current) => {
      const doc = current as ExamplePayload;
      const request = asRequestDocument(doc);
      const next = typeof change === "function" ? change(request) : { ...request, ...change };
      return { ...doc, request: requestPart(next) };
    });

  const { response } = example;
  const responseRows: KeyValueRow[] = response.headers.map((header, index) => ({ id: `h${index}`, key: header.key, value: header.value, description: "", enabled: true }));

  const top = (
    <div className="vn-example__part">
      <div className="vn-example__crumbs">
        <span className="vn-example__parent">{parent ? itemName(parent) : ""}</span>
        <span className="vn-example__separator" aria-hidden="true">
          {" / "}
        </span>
        <span className="vn-example__badge">e.g.</span>
        <ItemNameButton name={example.name} disabled={readOnly} onRename={(name) => renameSavedItem(store, itemId, name)} testId="example-name" />
        <span className="vn-item-editor__spacer" />
        {!readOnly && <SaveButton tabId={itemId} dirty={document.dirty} testId="example-save" variant="secondary" />}
      </div>
      {document.conflict && <ConflictBar itemId={itemId} noun="example" />}
      <div className="vn-example__line">
        <MethodSelect value={example.request.method} onChange={(method) => setRequest({ method })} testId="example-method" disabled={readOnly} />
        <VariableInput
          value={example.request.url}
          onChange={(event) => setRequest({ url: event.target.value.replace(/[\r\n]/g, "") })}
          placeholder="URL"
          aria-label="Example URL"
          spellCheck={false}
          readOnly={readOnly}
          className="vn-example__url vn-mono"
          wrapperClassName="vn-example__url-field"
          data-testid="example-url"
        />
      </div>
      <div className="vn-item-editor__tabs">
        <Tabs
          value={requestSection}
        onChange={(value) => tabActions.setSubTab(itemId, value)}
        ariaLabel="Example request sections"
        items={[
          { value: "headers", label: "Headers", count: filledHeaders(example.request.headers), testId: "example-tab-headers" },
            { value: "body", label: "Body", testId: "example-tab-body" },
          ]}
        />
      </div>
      <div className="vn-example__panel">
        {requestSection === "headers" ? (
          <KeyValueTable rows={example.request.headers} onChange={(headers) => setRequest({ headers })} testIdPrefix="example-headers" valueInput={VariableInput} readOnly={readOnly} />
        ) : (
          <BodyPanel tabId={itemId} workspaceId={store.workspaceId} request={asRequestDocument(example)} update={updateAsRequest} warnings={NO_WARNINGS} readOnly={readOnly} />
        )}
      </div>
    </div>
  );

  const bottom = (
    <section className="vn-example__part" aria-label="Example response">
      <div className="vn-example__response-bar">
        <Tabs
          value={responseSection}
          onChange={setResponseSection}
          ariaLabel="Example response sections"
          items={[
            { value: "body", label: "Body", testId: "example-response-tab-body" },
            { value: "headers", label: "Headers", count: response.headers.length, testId: "example-response-tab-headers" },
          ]}
        />
        <label className="vn-example__status-field">
          <span>Status</span>
          <StatusField status={response.status} onChange={(status) => setResponse({ status })} readOnly={readOnly} />
        </label>
        <input
          type="text"
          className="vn-example__status-text"
          placeholder="OK"
          aria-label="Status text"
          maxLength={200}
          value={response.statusText}
          readOnly={readOnly}
          onChange={(event) => setResponse({ statusText: event.target.value })}
          data-testid="example-status-text"
        />
      </div>
      <div className="vn-example__panel">
        {responseSection === "headers" ? (
          <KeyValueTable
            rows={responseRows}
            onChange={(rows) => setResponse({ headers: rows.map(({ key, value }) => ({ key, value })) })}
            testIdPrefix="example-response-headers"
            showDescription={false}
            makeId={() => `h${response.headers.length}`}
            readOnly={readOnly}
          />
        ) : response.bodyEncoding === "base64" ? (
          <Banner testId="example-binary">{`Binary response body (${base64ByteSize(response.body)} bytes) — not editable.`}</Banner>
        ) : (
          <CodeEditor
            value={response.body}
            onChange={(body) => setResponse({ body })}
            language={exampleBodyLanguage(response.headers)}
            readOnly={readOnly}
            testId="example-response-body"
            ariaLabel="Example response body"
          />
        )}
      </div>
    </section>
  );

  return (
    <ItemVariableContext itemId={itemId}>
      <div className="vn-item-editor vn-example" data-testid={`example-editor-${itemId}`}>
        <SplitPane id="example-split" orientation="vertical" first={top} second={bottom} defaultSizes={[55, 45]} minSizes={[120, 120]} />
      </div>
    </ItemVariableContext>
  );
}
