export interface EnabledCellProps {
  enabled: boolean;
  readOnly: boolean;
  onChange: (enabled: boolean) => void;
  testId?: string;
}

/** The first cell of a key-value row: whether the row takes part. */
export function EnabledCell({ enabled, readOnly, onChange, testId }: EnabledCellProps) {
  return (
    <td className="vn-kv__cell vn-kv__cell--check">
      <input
        type="checkbox"
        aria-label="Enabled"
        checked={enabled}
        disabled={readOnly}
        data-testid={testId}
        onChange={(event) => onChange(event.target.checked)}
      />
    </td>
  );
}
