import type { VariableRow } from "@velorn/shared";

/** The rows a Variables tab counts: enabled ones with a key. */
export const countedVariables = (rows: readonly VariableRow[]) => rows.filter((row) => row.enabled && row.key !== "").length;
