// What a stored variable may hold. Rows over these bounds fail the stored documents' schemas, so
// every way a value reaches a stored scope (a script, a dialog, a pasted list) is checked here first.
import { ROW_KEY_MAX, ROW_VALUE_MAX } from "@velorn/shared";

/** The scopes whose variables are stored, in the workspace or on this device. */
export type StoredScope = "environment" | "collection" | "globals";

export const SCOPE_LABELS: Record<StoredScope, string> = { environment: "Environment", collection: "Collection", globals: "Global" };

const count = (n: number) => n.toLocaleString("en-US");

/** Why a variable of `scope` cannot be stored, or undefined when it can. */
export function variableRefusal(scope: StoredScope, key: string, value: string): string | undefined {
  const field = key.length > ROW_KEY_MAX ? `key is longer than ${count(ROW_KEY_MAX)}` : value.length > ROW_VALUE_MAX ? `value is longer than ${count(ROW_VALUE_MAX)}` : undefined;
  if (field === undefined) return undefined;
  return `${SCOPE_LABELS[scope]} variable “${shortKey(key)}” was not saved: its ${field} characters.`;
}

// A key long enough to be refused would fill the console line on its own.
const SHOWN_KEY_MAX = 60;
const shortKey = (key: string) => (key.length > SHOWN_KEY_MAX ? `${key.slice(0, SHOWN_KEY_MAX)}…` : key);
