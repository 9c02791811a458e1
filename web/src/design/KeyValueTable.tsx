import { ROW_TEXT_MAX, type KeyValueRow } from "@velorn/shared";
import { Trash2 } from "lucide-react";
import { useId, useRef, useState, type ChangeEvent } from "react";
import { v7 as uuidv7 } from "uuid";
import { EnabledCell } from "./EnabledCell";
import type { FieldInput } from "./field-input";
import { formatBulkEdit, parseBulkEdit } from "./bulk-edit";
import { IconButton } from "./IconButton";
import { joinClasses } from "./join-classes";
import { useCarriedFocus } from "./use-carried-focus";
import "./KeyValueTable.css";

type TextField = "key" | "value" | "description";

const CELL_IDS: Record<TextField, string> = { key: "key", value: "value", description: "desc" };

export interface KeyValueTableProps {
  rows: readonly KeyValueRow[];
  onChange: (rows: KeyValueRow[]) => void;
  testIdPrefix: string;
  keySuggestions?: readonly string[];
  showDescription?: boolean;
  readOnly?: boolean;
  makeId?: () => string;
  fixedKeys?: boolean;
  bulkEdit?: boolean;
  /** Shown in place of the plain value input, such as one that marks variable references. */
  valueInput?: FieldInput;
  /** An empty value is sent as is: it is marked as an unresolved variable is. */
  valuesRequired?: boolean;
}

export function KeyValueTable({
  rows,
  onChange,
  testIdPrefix,
  keySuggestions,
  showDescription = true,
  readOnly = false,
  makeId = uuidv7,
  fixedKeys = false,
  bulkEdit = false,
  valueInput: ValueInput,
  valuesRequired = false,
}: KeyValueTableProps) {
  const [bulkText, setBulkText] = useState<string | null>(null);
  const [bulkRefused, setBulkRefused] = useState<string[]>([]);
  const tableRef = useRef<HTMLTableElement>(null);
  const suggestionsId = useId();
  const refusedId = useId();
  const testId = (part: string) => `${testIdPrefix}-${part}`;
  const carryFocusTo = useCarriedFocus(tableRef);
  const canAddRows = !readOnly && !fixedKeys;

  const replace = (index: number, patch: Partial<KeyValueRow>) =>
    onChange(rows.map((row, at) => (at === index ? { ...row, ...patch } : row)));

  const appendFrom = (field: TextField, text: string) => {
    if (text === "") return;
    const row: KeyValueRow = { id: makeId(), key: "", value: "", description: "", enabled: true, [field]: text };
    carryFocusTo(testId(`${CELL_IDS[field]}-${rows.length}`));
    onChange([...rows, row]);
  };

  const showBulk = bulkEdit && !readOnly;
  const bulkOpen = showBulk && bulkText !== null;

  const cell = (index: number, field: TextField, row: KeyValueRow | null) => {
    const label = field === "key" ? "Key" : field === "value" ? "Value" : "Description";
    const missing = valuesRequired && field === "value" && row !== null && row.value === "";
    const props = {
      value: row ? row[field] : "",
      placeholder: missing ? "No value" : label,
      "aria-invalid": missing ? true : undefined,
      "aria-label": label,
      "data-testid": testId(`${CELL_IDS[field]}-${index}`),
      spellCheck: false,
      // Typing stops where the stored request would refuse the row; both count UTF-16 code units.
      maxLength: ROW_TEXT_MAX[field],
      readOnly: readOnly || (field === "key" && fixedKeys),
      className: joinClasses("vn-kv__input", field !== "description" && "vn-mono", missing && "vn-kv__input--missing"),
      list: field === "key" && keySuggestions ? suggestionsId : undefined,
      onChange: (event: ChangeEvent<HTMLInputElement>) =>
        row ? replace(index, { [field]: event.target.value }) : appendFrom(field, event.target.value),
    };
    return (
      <td className="vn-kv__cell">
        {field === "value" && ValueInput ? <ValueInput {...props} wrapperClassName="vn-kv__variable" /> : <input type="text" {...props} />}
      </td>
    );
  };

  return (
    <div className="vn-kv">
      {showBulk && (
        <button
          type="button"
          className="vn-kv__bulk-toggle"
          data-testid={testId("bulk-toggle")}
          onClick={() => {
            setBulkText(bulkOpen ? null : formatBulkEdit(rows));
            setBulkRefused([]);
          }}
        >
          {bulkOpen ? "Key-Value Edit" : "Bulk Edit"}
        </button>
      )}
      {bulkOpen ? (
        <>
          <textarea
            className="vn-kv__bulk vn-mono"
            data-testid={testId("bulk")}
            aria-label="Bulk edit"
            aria-describedby={bulkRefused.length > 0 ? refusedId : undefined}
            placeholder={"key:value\n//disabled-key:value"}
            spellCheck={false}
            value={bulkText}
            onChange={(event) => {
              const parsed = parseBulkEdit(event.target.value, rows, makeId);
              setBulkText(event.target.value);
              setBulkRefused(parsed.refused);
              onChange(parsed.rows);
            }}
          />
          {/* The text stays as typed or pasted, so a refused line can still be mended here. */}
          {bulkRefused.length > 0 && (
            <div className="vn-kv__bulk-refused" role="alert" id={refusedId} data-testid={testId("bulk-refused")}>
              {bulkRefused.map((text) => (
                <div key={text}>{text}</div>
              ))}
            </div>
          )}
        </>
      ) : (
        <table className="vn-kv__table" data-testid={testId("table")} ref={tableRef}>
          <colgroup>
            <col style={{ width: 32 }} />
            <col />
            <col />
            {showDescription && <col />}
            <col style={{ width: 32 }} />
          </colgroup>
          <thead>
            <tr>
              <th aria-label="Enabled" />
              <th>Key</th>
              <th>Value</th>
              {showDescription && <th>Description</th>}
              <th aria-label="Actions" />
            </tr>
          </thead>
          <tbody>
            {rows.map((row, index) => (
              <tr key={row.id} className={joinClasses("vn-kv__row", !row.enabled && "vn-kv__row--disabled")} data-testid={testId(`row-${index}`)}>
                <EnabledCell enabled={row.enabled} readOnly={readOnly} testId={testId(`enabled-${index}`)} onChange={(enabled) => replace(index, { enabled })} />
                {cell(index, "key", row)}
                {cell(index, "value", row)}
                {showDescription && cell(index, "description", row)}
                <td className="vn-kv__cell vn-kv__cell--actions">
                  {canAddRows && (
                    <IconButton
                      label="Delete row"
                      icon={<Trash2 size={14} />}
                      className="vn-kv__delete"
                      data-testid={testId(`delete-${index}`)}
                      onClick={() => onChange(rows.filter((_, at) => at !== index))}
                    />
                  )}
                </td>
              </tr>
            ))}
            {canAddRows && (
              <tr key="trailing" className="vn-kv__row" data-testid={testId(`row-${rows.length}`)}>
                <td className="vn-kv__cell vn-kv__cell--check" />
                {cell(rows.length, "key", null)}
                {cell(rows.length, "value", null)}
                {showDescription && cell(rows.length, "description", null)}
                <td className="vn-kv__cell vn-kv__cell--actions" />
              </tr>
            )}
          </tbody>
        </table>
      )}
      {keySuggestions && (
        <datalist id={suggestionsId}>
          {keySuggestions.map((suggestion) => (
            <option key={suggestion} value={suggestion} />
          ))}
        </datalist>
      )}
    </div>
  );
}
