import * as RadioGroup from "@radix-ui/react-radio-group";
import {
  fileNameOf,
  fileRowKey,
  formatJson,
  formatXml,
  TOO_LARGE_TO_FORMAT,
  type BodyDefinition,
  type FileOwner,
  type FormatResult,
  type RawLanguage,
  type RequestPayload,
} from "@velorn/shared";
import { memo, useCallback, useMemo, useRef } from "react";
import { Button } from "../../design/Button";
import { KeyValueTable } from "../../design/KeyValueTable";
import { Select } from "../../design/Select";
import { useToast } from "../../design/Toast";
import { CodeEditor } from "../../editor/code/CodeEditor";
import { useVariableContext } from "../../editor/variable-context";
import { VariableInput } from "../../editor/VariableInput";
import { bodyModeOptions, rawLanguageLabels } from "./body-options";
import { FormDataTable } from "./FormDataTable";
import { updateBody, type RequestUpdate } from "./request-update";
import { NOT_PICKED_NOTE, useDeviceFiles } from "./use-device-files";
import { WarningLines } from "./WarningLines";
import "./panels.css";

export interface BodyPanelProps {
  tabId: string;
  /** The workspace of the tab's request; with `tabId`, the request the picked files are approved for. */
  workspaceId: string;
  request: RequestPayload;
  update: RequestUpdate;
  warnings: readonly string[];
  readOnly?: boolean;
}

const BEAUTIFIERS: Partial<Record<RawLanguage, { format: (text: string) => FormatResult; invalid: string }>> = {
  json: { format: formatJson, invalid: "Body is not valid JSON" },
  xml: { format: formatXml, invalid: "Body is not valid XML" },
};

const languageOptions = (Object.keys(rawLanguageLabels) as RawLanguage[]).map((language) => ({
  value: language,
  label: rawLanguageLabels[language],
  testId: `body-language-${language}`,
}));

export function BodyPanel({ tabId, workspaceId, request, update, warnings, readOnly = false }: BodyPanelProps) {
  const { body } = request;
  const fileOwner: FileOwner = { workspaceId, requestId: tabId };
  const setBody = useMemo(() => updateBody(update), [update]);
  const variables = useVariableContext()?.lookup;
  // Read when Beautify is pressed, so that the bar above the editor keeps its props while the body is typed.
  const raw = useRef(body.raw);
  raw.current = body.raw;
  const readRaw = useCallback(() => raw.current, []);

  return (
    <div className="vn-panel vn-body-panel" data-testid="body-panel">
      <BodyBar tabId={tabId} mode={body.mode} rawLanguage={body.rawLanguage} readOnly={readOnly} setBody={setBody} readRaw={readRaw} />
      <WarningLines warnings={warnings} testId="body-warning" />
      {body.mode === "raw" && (
        <div className="vn-body-panel__editor">
          <CodeEditor
            value={body.raw}
            onChange={(raw) => setBody({ raw })}
            language={body.rawLanguage}
            readOnly={readOnly}
            testId="body-raw-editor"
            ariaLabel="Request body"
            variables={variables}
          />
        </div>
      )}
      {body.mode === "urlencoded" && (
        <KeyValueTable
          rows={body.urlencoded}
          onChange={(urlencoded) => setBody({ urlencoded })}
          testIdPrefix="urlencoded"
          valueInput={VariableInput}
          bulkEdit
          readOnly={readOnly}
        />
      )}
      {body.mode === "formdata" && <FormDataTable rows={body.formdata} onChange={(formdata) => setBody({ formdata })} fileOwner={fileOwner} readOnly={readOnly} />}
      {body.mode === "binary" && <BinaryBody filePath={body.binary.filePath} rowId={fileRowKey(fileOwner, null)} onPick={(filePath) => setBody({ binary: { filePath } })} readOnly={readOnly} />}
      {body.mode === "none" && <p className="vn-panel__muted">This request does not have a body</p>}
    </div>
  );
}

interface BodyBarProps {
  tabId: string;
  mode: BodyDefinition["mode"];
  rawLanguage: RawLanguage;
  readOnly: boolean;
  setBody: (patch: Partial<BodyDefinition>) => void;
  /** The raw text as it is now, for Beautify. */
  readRaw: () => string;
}

/** The body's type, language and Beautify: drawn again when one of them changes, not on every keystroke in the body. */
const BodyBar = memo(function BodyBar({ tabId, mode, rawLanguage, readOnly, setBody, readRaw }: BodyBarProps) {
  const toast = useToast();
  const beautifier = BEAUTIFIERS[rawLanguage];

  const beautify = () => {
    const formatted = beautifier!.format(readRaw());
    if (formatted === TOO_LARGE_TO_FORMAT) toast("This body is too large or too deeply nested to format.", "warning");
    else if (formatted === null) toast(beautifier!.invalid, "warning");
    else setBody({ raw: formatted });
  };

  return (
    <div className="vn-body-panel__bar">
      <RadioGroup.Root
        className="vn-body-modes"
        aria-label="Body type"
        name={`body-${tabId}`}
        value={mode}
        disabled={readOnly}
        // Only the mode changes: every mode's content stays in the body, so switching back restores it.
        onValueChange={(mode) => setBody({ mode: mode as BodyDefinition["mode"] })}
      >
        {bodyModeOptions.map((option) => (
          <label key={option.mode} className="vn-body-modes__choice">
            <RadioGroup.Item value={option.mode} className="vn-radio" data-testid={option.testId}>
              <RadioGroup.Indicator className="vn-radio__dot" />
            </RadioGroup.Item>
            {option.label}
          </label>
        ))}
      </RadioGroup.Root>
      {mode === "raw" && (
        <div className="vn-body-panel__raw-tools">
          <Select
            value={rawLanguage}
            onChange={(rawLanguage) => setBody({ rawLanguage })}
            options={languageOptions}
            ariaLabel="Body language"
            testId="body-raw-language"
            disabled={readOnly}
            width={120}
          />
          {beautifier && !readOnly && (
            <button type="button" className="vn-panel__link" data-testid="body-beautify" onClick={beautify}>
              Beautify
            </button>
          )}
        </div>
      )}
    </div>
  );
});

function BinaryBody({ filePath, rowId, onPick, readOnly }: { filePath: string | null; rowId: string; onPick: (path: string) => void; readOnly: boolean }) {
  const { missing, pickFile } = useDeviceFiles(filePath ? [{ path: filePath, rowId }] : []);
  const isMissing = filePath !== null && missing.has(rowId);
  return (
    <div className="vn-binary-body">
      {!readOnly && (
        <Button size="sm" variant="secondary" data-testid="body-binary-select" onClick={() => pickFile(rowId, onPick)}>
          {filePath ? "Change file" : "Select file"}
        </Button>
      )}
      {filePath ? (
        <span className={isMissing ? "vn-file--missing vn-mono" : "vn-mono"} data-testid="body-binary-file" title={filePath}>
          {fileNameOf(filePath)}
          {isMissing && ` — ${NOT_PICKED_NOTE}`}
        </span>
      ) : (
        <span className="vn-panel__muted">No file selected</span>
      )}
    </div>
  );
}
