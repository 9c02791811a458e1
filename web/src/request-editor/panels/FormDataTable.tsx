import { fileNameOf, fileRowKey, type FileOwner, type FormDataRow } from "@velorn/shared";
import { Trash2, X } from "lucide-react";
import { useRef, useState, type ChangeEvent } from "react";
import { v7 as uuidv7 } from "uuid";
import { Button } from "../../design/Button";
import { EnabledCell } from "../../design/EnabledCell";
import { IconButton } from "../../design/IconButton";
import { joinClasses } from "../../design/join-classes";
import { Select } from "../../design/Select";
import { useCarriedFocus } from "../../design/use-carried-focus";
import { VariableInput } from "../../editor/VariableInput";
import { NOT_PICKED_NOTE, useDeviceFiles } from "./use-device-files";
import "./panels.css";

const FIELD_KINDS: ReadonlyArray<{ value: FormDataRow["kind"]; label: string }> = [
  { value: "text", label: "Text" },
  { value: "file", label: "File" },
];

export interface FormDataTableProps {
  rows: readonly FormDataRow[];
  onChange: (rows: FormDataRow[]) => void;
  /** The request the rows belong to: a file picked for a row is approved for that row of it alone. */
  fileOwner: FileOwner;
  readOnly?: boolean;
  makeId?: () => string;
}

type TypedField = "key" | "value";

const blankRow = (id: string): FormDataRow => ({
  id,
  key: "",
  value: "",
  description: "",
  enabled: true,
  kind: "text",
  filePath: null,
  contentType: "",
});

export function FormDataTable({ rows, onChange, fileOwner, readOnly = false, makeId = uuidv7 }: FormDataTableProps) {
  const [showTypes, setShowTypes] = useState(() => rows.some((row) => row.contentType !== ""));
  const tableRef = useRef<HTMLTableElement>(null);
  const carryFocusTo = useCarriedFocus(tableRef);
  const rowKey = (row: FormDataRow) => fileRowKey(fileOwner, row.id);
  const { missing, pickFile } = useDeviceFiles(rows.flatMap((row) => (row.kind === "file" && row.filePath ? [{ path: row.filePath, rowId: rowKey(row) }] : [])));
  // Edits from the file dialog land after it closes: they must build on the rows of that moment.
  const latestRows = useRef(rows);
  latestRows.current = rows;

  const replace = (id: string, patch: Partial<FormDataRow>) =>
    onChange(latestRows.current.map((row) => (row.id === id ? { ...row, ...patch } : row)));

  const appendFrom = (field: TypedField, text: string) => {
    if (text === "") return;
    carryFocusTo(`formdata-${field}-${rows.length}`);
    onChange([...rows, { ...blankRow(makeId()), [field]: text }]);
  };

  const textInput = (index: number, field: TypedField, row: FormDataRow | null) => {
    const label = field === "key" ? "Key" : "Value";
    const props = {
      value: row ? row[field] : "",
      placeholder: label,
      "aria-label": label,
      "data-testid": `formdata-${field}-${index}`,
      spellCheck: false,
      readOnly,
      className: "vn-kv__input vn-mono",
      onChange: (event: ChangeEvent<HTMLInputElement>) =>
        row ? replace(row.id, { [field]: event.target.value }) : appendFrom(field, event.target.value),
    };
    return field === "value" ? <VariableInput {...props} wrapperClassName="vn-kv__variable" /> : <input type="text" {...props} />;
  };

  const valueCell = (row: FormDataRow, index: number) => {
    if (row.kind === "text") return textInput(index, "value", row);
    if (row.filePath === null) {
      return readOnly ? null : (
        <Button size="sm" variant="secondary" data-testid={`formdata-select-${index}`} onClick={() => pickFile(rowKey(row), (path) => replace(row.id, { filePath: path, value: "" }))}>
          Select file
        </Button>
      );
    }
    const isMissing = missing.has(rowKey(row));
    return (
      <span className="vn-formdata__file">
        <span className={joinClasses("vn-formdata__file-name vn-mono", isMissing && "vn-file--missing")} title={row.filePath} data-testid={`formdata-file-${index}`}>
          {fileNameOf(row.filePath)}
        </span>
        {isMissing && (
          <span className="vn-file__missing-note" data-testid={`formdata-missing-${index}`}>
            {NOT_PICKED_NOTE}
          </span>
        )}
        {!readOnly && <IconButton label="Remove file" icon={<X size={14} />} onClick={() => replace(row.id, { filePath: null })} />}
      </span>
    );
  };

  return (
    <div className="vn-formdata">
      <button type="button" className="vn-panel__link" data-testid="formdata-columns" onClick={() => setShowTypes(!showTypes)}>
        {`⋯ ${showTypes ? "Hide Content-Type" : "Columns"}`}
      </button>
      <table className="vn-kv__table" data-testid="formdata-table" ref={tableRef}>
        <colgroup>
          <col style={{ width: 32 }} />
          <col />
          <col style={{ width: 96 }} />
          <col />
          {showTypes && <col style={{ width: 160 }} />}
          <col style={{ width: 32 }} />
        </colgroup>
        <thead>
          <tr>
            <th aria-label="Enabled" />
            <th>Key</th>
            <th>Type</th>
            <th>Value</th>
            {showTypes && <th>Content-Type</th>}
            <th aria-label="Actions" />
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => (
            <tr key={row.id} className={joinClasses("vn-kv__row", !row.enabled && "vn-kv__row--disabled")} data-testid={`formdata-row-${index}`}>
              <EnabledCell enabled={row.enabled} readOnly={readOnly} onChange={(enabled) => replace(row.id, { enabled })} />
              <td className="vn-kv__cell">{textInput(index, "key", row)}</td>
              <td className="vn-kv__cell">
                <Select
                  ariaLabel="Field type"
                  triggerClassName="vn-formdata__kind"
                  testId={`formdata-kind-${index}`}
                  value={row.kind}
                  disabled={readOnly}
                  options={FIELD_KINDS.map((kind) => ({ ...kind, testId: `formdata-kind-${index}-${kind.value}` }))}
                  onChange={(kind) => replace(row.id, { kind, filePath: null, value: "" })}
                />
              </td>
              <td className="vn-kv__cell">{valueCell(row, index)}</td>
              {showTypes && (
                <td className="vn-kv__cell">
                  <input
                    type="text"
                    className="vn-kv__input vn-mono"
                    placeholder="Auto"
                    aria-label="Content type"
                    data-testid={`formdata-ctype-${index}`}
                    spellCheck={false}
                    readOnly={readOnly}
                    value={row.contentType}
                    onChange={(event) => replace(row.id, { contentType: event.target.value })}
                  />
                </td>
              )}
              <td className="vn-kv__cell vn-kv__cell--actions">
                {!readOnly && (
                  <IconButton
                    label="Delete row"
                    icon={<Trash2 size={14} />}
                    className="vn-kv__delete"
                    data-testid={`formdata-delete-${index}`}
                    onClick={() => onChange(rows.filter((other) => other.id !== row.id))}
                  />
                )}
              </td>
            </tr>
          ))}
          {!readOnly && (
            <tr className="vn-kv__row vn-kv__row--ghost">
              <td className="vn-kv__cell" />
              <td className="vn-kv__cell">{textInput(rows.length, "key", null)}</td>
              <td className="vn-kv__cell" />
              <td className="vn-kv__cell">{textInput(rows.length, "value", null)}</td>
              {showTypes && <td className="vn-kv__cell" />}
              <td className="vn-kv__cell" />
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
}
