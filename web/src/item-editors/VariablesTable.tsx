import { newEntityId, ROW_TEXT_MAX, type VariableRow } from "@velorn/shared";
import { Eye, EyeOff, Trash2 } from "lucide-react";
import { memo, useRef, useState, type ChangeEvent, type ReactNode } from "react";
import { EnabledCell } from "../design/EnabledCell";
import { IconButton } from "../design/IconButton";
import { joinClasses } from "../design/join-classes";
import { useCarriedFocus } from "../design/use-carried-focus";
import { VariableInput } from "../editor/VariableInput";
import "../design/KeyValueTable.css";
import "./item-editors.css";

type TextField = "key" | "value" | "description";

const CELL_IDS: Record<TextField, string> = { key: "key", value: "value", description: "desc" };
const PLACEHOLDERS: Record<TextField, string> = { key: "Variable", value: "Value", description: "Description" };

/** What a value cell's input is given; the editors draw it as a field that knows `{{name}}` references. */
export interface ValueInputProps {
  value: string;
  onChange: (event: ChangeEvent<HTMLInputElement>) => void;
  placeholder: string;
  "aria-label": string;
  "data-testid": string;
  maxLength: number;
  readOnly: boolean;
  spellCheck: false;
  className: string;
}

export interface VariablesTableProps {
  variables: readonly VariableRow[];
  onChange: (variables: VariableRow[]) => void;
  testIdPrefix: string;
  readOnly?: boolean;
  filter?: string;
  renderValueInput?: (props: ValueInputProps) => ReactNode;
}

/** Keeps the rows whose key holds the filter, ignoring case, with their places in the full list. */
export function filterVariables(variables: readonly VariableRow[], filter: string): Array<{ row: VariableRow; index: number }> {
  const needle = filter.trim().toLowerCase();
  const all = variables.map((row, index) => ({ row, index }));
  return needle === "" ? all : all.filter(({ row }) => row.key.toLowerCase().includes(needle));
}

/** What a drawn row asks of its table; one object for the table's life, so that rows an edit leaves alone are not drawn again. */
interface RowActions {
  replace: (index: number, patch: Partial<VariableRow>) => void;
  remove: (index: number) => void;
  toggleReveal: (id: string) => void;
}

interface CellOptions {
  testIdPrefix: string;
  readOnly: boolean;
}

function inputProps(
  { testIdPrefix, readOnly }: CellOptions,
  index: number,
  field: TextField,
  value: string,
  onChange: (event: ChangeEvent<HTMLInputElement>) => void,
): ValueInputProps {
  return {
    value,
    placeholder: PLACEHOLDERS[field],
    "aria-label": PLACEHOLDERS[field],
    "data-testid": `${testIdPrefix}-${CELL_IDS[field]}-${index}`,
    // Typing stops where the stored document would refuse the row; both count UTF-16 code units.
    maxLength: ROW_TEXT_MAX[field],
    readOnly,
    spellCheck: false,
    className: joinClasses("vn-kv__input", field !== "description" && "vn-mono"),
    onChange,
  };
}

function ValueCell({
  props,
  secret,
  renderValueInput,
}: {
  props: ValueInputProps;
  secret: { visible: boolean; toggle: () => void; testId: string } | null;
  renderValueInput: ((props: ValueInputProps) => ReactNode) | undefined;
}) {
  if (secret) {
    const { visible, toggle, testId } = secret;
    return (
      <td className="vn-kv__cell">
        <span className="vn-vars__secret">
          {visible ? <input type="text" {...props} /> : <input type="password" autoComplete="off" {...props} />}
          <IconButton
            label={visible ? "Hide value" : "Show value"}
            tooltip={false}
            // Out of the Tab order, as the password eye is: a key typed on it after Tab would show the secret.
            tabIndex={-1}
            icon={visible ? <EyeOff size={14} /> : <Eye size={14} />}
            className="vn-vars__reveal"
            data-testid={testId}
            aria-pressed={visible}
            onClick={toggle}
          />
        </span>
      </td>
    );
  }
  return <td className="vn-kv__cell">{renderValueInput ? renderValueInput(props) : <input type="text" {...props} />}</td>;
}

interface VariableTableRowProps extends CellOptions {
  row: VariableRow;
  index: number;
  revealed: boolean;
  actions: RowActions;
  renderValueInput: ((props: ValueInputProps) => ReactNode) | undefined;
}

/** One variable's row; drawn again only when its own row, place or reveal changes. */
const VariableTableRow = memo(function VariableTableRow({ row, index, revealed, actions, renderValueInput, ...cells }: VariableTableRowProps) {
  const testId = (part: string) => `${cells.testIdPrefix}-${part}`;
  const text = (field: TextField) => inputProps(cells, index, field, row[field], (event) => actions.replace(index, { [field]: event.target.value }));
  return (
    <tr className={joinClasses("vn-kv__row", !row.enabled && "vn-kv__row--disabled")} data-testid={testId(`row-${index}`)}>
      <EnabledCell enabled={row.enabled} readOnly={cells.readOnly} testId={testId(`enabled-${index}`)} onChange={(enabled) => actions.replace(index, { enabled })} />
      <td className="vn-kv__cell">
        <input type="text" {...text("key")} />
      </td>
      <ValueCell
        props={text("value")}
        secret={row.secret ? { visible: revealed, toggle: () => actions.toggleReveal(row.id), testId: testId(`reveal-${index}`) } : null}
        renderValueInput={renderValueInput}
      />
      <td className="vn-kv__cell vn-vars__cell--secret">
        <label className="vn-vars__secret-label">
          <input
            type="checkbox"
            checked={row.secret}
            disabled={cells.readOnly}
            data-testid={testId(`secret-${index}`)}
            onChange={(event) => actions.replace(index, { secret: event.target.checked })}
          />
          Secret
        </label>
      </td>
      <td className="vn-kv__cell">
        <input type="text" {...text("description")} />
      </td>
      <td className="vn-kv__cell vn-kv__cell--actions">
        {!cells.readOnly && (
          <IconButton label="Delete variable" icon={<Trash2 size={14} />} className="vn-kv__delete" data-testid={testId(`delete-${index}`)} onClick={() => actions.remove(index)} />
        )}
      </td>
    </tr>
  );
});

export function VariablesTable({ variables, onChange, testIdPrefix, readOnly = false, filter = "", renderValueInput }: VariablesTableProps) {
  const tableRef = useRef<HTMLTableElement>(null);
  const carryFocusTo = useCarriedFocus(tableRef);
  // Revealed rows are remembered by id, so that a reveal follows its row when others are deleted.
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());
  const testId = (part: string) => `${testIdPrefix}-${part}`;
  const trimmedFilter = filter.trim();
  const shown = filterVariables(variables, filter);
  const trailing = !readOnly && trimmedFilter === "";
  const cells: CellOptions = { testIdPrefix, readOnly };

  // The rows' actions read the latest rows and handler when called, so they stay the same functions.
  const latest = useRef({ variables, onChange });
  latest.current = { variables, onChange };
  const [actions] = useState<RowActions>(() => ({
    replace: (index, patch) => latest.current.onChange(latest.current.variables.map((row, at) => (at === index ? { ...row, ...patch } : row))),
    remove: (index) => latest.current.onChange(latest.current.variables.filter((_, at) => at !== index)),
    toggleReveal: (id) =>
      setRevealed((current) => {
        const next = new Set(current);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
  }));

  const appendFrom = (field: TextField, text: string) => {
    if (text === "") return;
    carryFocusTo(testId(`${CELL_IDS[field]}-${variables.length}`));
    onChange([...variables, { id: newEntityId(), key: "", value: "", description: "", enabled: true, secret: false, [field]: text }]);
  };
  const trailingInput = (field: TextField) => inputProps(cells, variables.length, field, "", (event) => appendFrom(field, event.target.value));

  return (
    <table className="vn-kv__table vn-vars" data-testid={testId("table")} ref={tableRef}>
      <colgroup>
        <col style={{ width: 32 }} />
        <col style={{ width: "24%" }} />
        <col />
        <col style={{ width: 84 }} />
        <col style={{ width: "24%" }} />
        <col style={{ width: 32 }} />
      </colgroup>
      <thead>
        <tr>
          <th aria-label="Enabled" />
          <th>Variable</th>
          <th>Value</th>
          <th>
            <span className="vn-vars__hidden">Secret</span>
          </th>
          <th>Description</th>
          <th aria-label="Actions" />
        </tr>
      </thead>
      <tbody>
        {shown.map(({ row, index }) => (
          <VariableTableRow
            key={row.id}
            row={row}
            index={index}
            revealed={revealed.has(row.id)}
            actions={actions}
            renderValueInput={renderValueInput}
            {...cells}
          />
        ))}
        {trimmedFilter !== "" && shown.length === 0 && (
          <tr>
            <td colSpan={6} className="vn-vars__no-match" data-testid={testId("no-match")}>
              {`No variables match “${trimmedFilter}”`}
            </td>
          </tr>
        )}
        {trailing && (
          <tr key="trailing" className="vn-kv__row" data-testid={testId(`row-${variables.length}`)}>
            <td className="vn-kv__cell vn-kv__cell--check" />
            <td className="vn-kv__cell">
              <input type="text" {...trailingInput("key")} />
            </td>
            <ValueCell props={trailingInput("value")} secret={null} renderValueInput={renderValueInput} />
            <td className="vn-kv__cell" />
            <td className="vn-kv__cell">
              <input type="text" {...trailingInput("description")} />
            </td>
            <td className="vn-kv__cell vn-kv__cell--actions" />
          </tr>
        )}
      </tbody>
    </table>
  );
}

/** The value cells of the editors' tables: fields that know `{{name}}` references. */
export const referenceValueInput = (props: ValueInputProps) => <VariableInput {...props} wrapperClassName="vn-kv__variable" />;
