// What a stored variable may hold. Rows over these bounds fail the stored documents' schemas, so
// every way a value reaches a stored scope (a script, a dialog, a pasted list) is checked here first.
import { rowOverBound, shownKey } from "@velorn/shared";

/** The scopes whose variables are stored, in the workspace or on this device. */
export type StoredScope = "environment" | "collection" | "globals";

export const SCOPE_LABELS: Record<StoredScope, string> = { environment: "Environment", collection: "Collection", globals: "Global" };

/** Why a variable of `scope` cannot be stored, or undefined when it can. */
export function variableRefusal(scope: StoredScope, key: string, value: string): string | undefined {
  const over = rowOverBound({ key, value });
  return over === undefined ? undefined : `${SCOPE_LABELS[scope]} variable “${shownKey(key)}” was not saved: its ${over}.`;
}
