// The variables visible to one request: four scopes, first definition wins.
import { isDynamicVariable } from "./dynamic-variables";

export const VARIABLE_SCOPES = ["local", "environment", "collection", "global"] as const;
export type VariableScope = (typeof VARIABLE_SCOPES)[number];

export const variableScopeLabels: Readonly<Record<VariableScope | "dynamic", string>> = {
  local: "Local",
  environment: "Environment",
  collection: "Collection",
  global: "Global",
  dynamic: "Dynamic",
};

/** A `VariableRow`, or a plain key and value pair (enabled, not secret). */
export interface VariableSource {
  key: string;
  value: string;
  enabled?: boolean;
  secret?: boolean;
}

export interface ResolvedVariable {
  name: string;
  /** null for a dynamic variable, whose value exists only when it is used. */
  value: string | null;
  scope: VariableScope | "dynamic";
  secret: boolean;
}

export interface VariableLookup {
  get(name: string): ResolvedVariable | undefined;
  /** In the order of definition: scope order, then row order. */
  list(): ResolvedVariable[];
}

export interface ScopeRows {
  local?: readonly VariableSource[];
  environment?: readonly VariableSource[];
  collection?: readonly VariableSource[];
  globals?: readonly VariableSource[];
}

const rowsOfScope = (rows: ScopeRows, scope: VariableScope) => (scope === "global" ? rows.globals : rows[scope]) ?? [];

export function createVariableLookup(rows: ScopeRows = {}): VariableLookup {
  const defined = new Map<string, ResolvedVariable>();
  for (const scope of VARIABLE_SCOPES) {
    for (const row of rowsOfScope(rows, scope)) {
      if (row.enabled === false || row.key === "" || defined.has(row.key)) continue;
      defined.set(row.key, { name: row.key, value: row.value, scope, secret: row.secret === true });
    }
  }
  return {
    get: (name) => defined.get(name),
    list: () => [...defined.values()],
  };
}

/** A defined variable, else a dynamic one (value null), else nothing. */
export function lookupVariable(name: string, lookup: VariableLookup): ResolvedVariable | undefined {
  const defined = lookup.get(name);
  if (defined) return defined;
  if (isDynamicVariable(name)) return { name, value: null, scope: "dynamic", secret: false };
  return undefined;
}
