// The change that setting one variable makes to a scope's rows.
import { newEntityId } from "../ids/uuid";
import type { VariableRow } from "../schemas/rows";

/**
 * The rows with `key` set to `value`: the first row of that key (enabled or not) takes the value and
 * is enabled; without one, a new enabled, non-secret row is appended. The input is not changed.
 */
export function withVariableSet(rows: readonly VariableRow[], key: string, value: string): VariableRow[] {
  const index = rows.findIndex((row) => row.key === key);
  if (index === -1) return [...rows, { id: newEntityId(), key, value, description: "", enabled: true, secret: false }];
  return rows.map((row, at) => (at === index ? { ...row, value, enabled: true } : row));
}
