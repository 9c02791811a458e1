import { ROW_TEXT_MAX, type KeyValueRow } from "@velorn/shared";
import { Trash2 } from "lucide-react";
import { memo, useId, useMemo, useRef, useState, type ChangeEvent } from "react";
import { v7 as uuidv7 } from "uuid";
import { EnabledCell } from "./EnabledCell";
import type { FieldInput } from "./field-input";
import { useTypingAfterRemoval } from "./use-typing-after-removal";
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

/** What a drawn row asks of its table; one object for the table's life, so that rows an edit leaves alone are not drawn again. */
interface RowActions {
  replace: (index: number, patch: Partial<KeyValueRow>) => void;
  remove: (index: number) => void;
  appendFrom: (field: TextField, text: string) => void;
}

/** What every row of one table draws alike. */
interface RowOptions {
  testIdPrefix: string;
  showDescription: boolean;
  readOnly: boolean;
  fixedKeys: boolean;
  canAddRows: boolean;
  valuesRequired: boolean;
  suggestionsId: string | undefined;
  ValueInput: FieldInput | undefined;
}

function Cell({ options, index, field, row, actions }: { options: RowOptions; index: number; field: TextField; row: KeyValueRow | null; actions: RowActions }) {
  const { ValueInput } = options;
  const label = field === "key" ? "Key" : field === "value" ? "Value" : "Description";
  const missing = options.valuesRequired && field === "value" && row !== null && row.value === "";
  const props = {
    value: row ? row[field] : "",
    placeholder: missing ? "No value" : label,
    "aria-invalid": missing ? true : undefined,
    "aria-label": label,
    "data-testid": `${options.testIdPrefix}-${CELL_IDS[field]}-${index}`,
    spellCheck: false,
    // Typing stops where the stored request would refuse the row; both count UTF-16 code units.
    maxLength: ROW_TEXT_MAX[field],
    readOnly: options.readOnly || (field === "key" && options.fixedKeys),
    className: joinClasses("vn-kv__input", field !== "description" && "vn-mono", missing && "vn-kv__input--missing"),
    list: field === "key" ? options.suggestionsId : undefined,
    onChange: (event: ChangeEvent<HTMLInputElement>) =>
      row ? actions.replace(index, { [field]: event.target.value }) : actions.appendFrom(field, event.target.value),
  };
  const keepTyping = useTypingAfterRemoval(props.onChange);
  return (
    <td className="vn-kv__cell">
      {field === "value" && ValueInput ? <ValueInput {...props} wrapperClassName="vn-kv__variable" /> : <input type="text" {...props} ref={keepTyping} />}
    </td>
  );
}

interface RowProps {
  row: KeyValueRow;
  index: number;
  options: RowOptions;
  actions: RowActions;
}

/**
 * One row; drawn again only when its own row or place changes. Every input React draws again is
 * given its type and name afresh, and in a table the engine then lays out and paints the rows again:
 * a keystroke in one cell (or in the URL, which rewrites one query row) must leave the others alone.
 */
const KeyValueTableRow = memo(function KeyValueTableRow({ row, index, options, actions }: RowProps) {
  const testId = (part: string) => `${options.testIdPrefix}-${part}`;
  return (
    <tr className={joinClasses("vn-kv__row", !row.enabled && "vn-kv__row--disabled")} data-testid={testId(`row-${index}`)}>
      <EnabledCell enabled={row.enabled} readOnly={options.readOnly} testId={testId(`enabled-${index}`)} onChange={(enabled) => actions.replace(index, { enabled })} />
      <Cell options={options} index={index} field="key" row={row} actions={actions} />
      <Cell options={options} index={index} field="value" row={row} actions={actions} />
      {options.showDescription && <Cell options={options} index={index} field="description" row={row} actions={actions} />}
      <td className="vn-kv__cell vn-kv__cell--actions">
        {options.canAddRows && (
          <IconButton
            label="Delete row"
            icon={<Trash2 size={14} />}
            className="vn-kv__delete"
            data-testid={testId(`delete-${index}`)}
            onClick={() => actions.remove(index)}
          />
        )}
      </td>
    </tr>
  );
});

/** The empty row at the foot that typing into turns into a new row. */
const TrailingRow = memo(function TrailingRow({ index, options, actions }: Omit<RowProps, "row">) {
  return (
    <tr className="vn-kv__row" data-testid={`${options.testIdPrefix}-row-${index}`}>
      <td className="vn-kv__cell vn-kv__cell--check" />
      <Cell options={options} index={index} field="key" row={null} actions={actions} />
      <Cell options={options} index={index} field="value" row={null} actions={actions} />
      {options.showDescription && <Cell options={options} index={index} field="description" row={null} actions={actions} />}
      <td className="vn-kv__cell vn-kv__cell--actions" />
    </tr>
  );
});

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

  // The rows' actions read the latest rows and handler when called, so they stay the same functions.
  const latest = useRef({ rows, onChange, makeId, carryFocusTo, testIdPrefix });
  latest.current = { rows, onChange, makeId, carryFocusTo, testIdPrefix };
  const [actions] = useState<RowActions>(() => ({
    replace: (index, patch) => latest.current.onChange(latest.current.rows.map((row, at) => (at === index ? { ...row, ...patch } : row))),
    remove: (index) => latest.current.onChange(latest.current.rows.filter((_, at) => at !== index)),
    appendFrom: (field, text) => {
      if (text === "") return;
      const { rows: current, makeId: newId } = latest.current;
      const row: KeyValueRow = { id: newId(), key: "", value: "", description: "", enabled: true, [field]: text };
      latest.current.carryFocusTo(`${latest.current.testIdPrefix}-${CELL_IDS[field]}-${current.length}`);
      latest.current.onChange([...current, row]);
    },
  }));
  const listId = keySuggestions ? suggestionsId : undefined;
  const options = useMemo<RowOptions>(
    () => ({ testIdPrefix, showDescription, readOnly, fixedKeys, canAddRows, valuesRequired, suggestionsId: listId, ValueInput }),
    [testIdPrefix, showDescription, readOnly, fixedKeys, canAddRows, valuesRequired, listId, ValueInput],
  );

  const showBulk = bulkEdit && !readOnly;
  const bulkOpen = showBulk && bulkText !== null;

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
              <KeyValueTableRow key={row.id} row={row} index={index} options={options} actions={actions} />
            ))}
            {canAddRows && <TrailingRow key="trailing" index={rows.length} options={options} actions={actions} />}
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
