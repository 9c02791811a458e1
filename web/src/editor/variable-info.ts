// What the editors say about a `{{name}}` reference, and how typing one is completed.
import {
  dynamicVariables,
  lookupVariable,
  variableScopeLabels,
  type ResolvedVariable,
  type VariableLookup,
  type VariableScope,
} from "@velorn/shared";

export const MASKED_VALUE = "••••••";
export const NOT_IN_SCOPE_TEXT = "Not found in active scopes";
export const HOVER_HIDE_DELAY_MS = 150;

/** The lookup as screens show what it builds: a secret stands for the mask, so no built value shows it. */
export function withSecretsMasked(lookup: VariableLookup): VariableLookup {
  const masked = (variable: ResolvedVariable): ResolvedVariable => (variable.secret ? { ...variable, value: MASKED_VALUE } : variable);
  return {
    get: (name) => {
      const variable = lookup.get(name);
      return variable && masked(variable);
    },
    list: () => lookup.list().map(masked),
  };
}

export type VariableInfo =
  | { kind: "user"; name: string; scope: VariableScope; scopeLabel: string; value: string; secret: boolean }
  | { kind: "dynamic"; name: string; scopeLabel: string; description: string }
  | { kind: "missing"; name: string };

export function describeVariable(name: string, lookup: VariableLookup): VariableInfo {
  const found = lookupVariable(name, lookup);
  if (!found) return { kind: "missing", name };
  if (found.scope === "dynamic") {
    return { kind: "dynamic", name, scopeLabel: variableScopeLabels.dynamic, description: dynamicVariables[name]?.description ?? "" };
  }
  return { kind: "user", name, scope: found.scope, scopeLabel: variableScopeLabels[found.scope], value: found.value ?? "", secret: found.secret };
}

export interface VariableSuggestion {
  name: string;
  scope: VariableScope | "dynamic";
  scopeLabel: string;
}

export function variableSuggestions(lookup: VariableLookup, query: string): VariableSuggestion[] {
  const entries: VariableSuggestion[] = lookup.list().map((variable) => ({
    name: variable.name,
    scope: variable.scope,
    scopeLabel: variableScopeLabels[variable.scope],
  }));
  const listed = new Set(entries.map((entry) => entry.name));
  for (const name of Object.keys(dynamicVariables)) {
    if (!listed.has(name)) entries.push({ name, scope: "dynamic", scopeLabel: variableScopeLabels.dynamic });
  }
  const needle = query.trim().toLowerCase();
  return needle === "" ? entries : entries.filter((entry) => entry.name.toLowerCase().includes(needle));
}

export interface OpenReference {
  /** Offset just after the "{{". */
  from: number;
  query: string;
}

/** The reference being typed at the caret: an unclosed "{{" on the caret's line. */
export function openReferenceAt(text: string, caret: number): OpenReference | null {
  const before = text.slice(0, caret);
  const open = before.lastIndexOf("{{");
  if (open < 0) return null;
  const query = before.slice(open + 2);
  if (/[{}\r\n]/.test(query)) return null;
  return { from: open + 2, query };
}

/** The rest of a reference being edited, right after the caret: a name tail and its "}}". */
const REFERENCE_TAIL = /^[^{}\s]*\}\}/;

export function completeVariableReference(text: string, from: number, caret: number, name: string): { text: string; caret: number } {
  const after = text.slice(caret);
  const tail = REFERENCE_TAIL.exec(after)?.[0].length ?? 0;
  const head = text.slice(0, from) + name + "}}";
  return { text: head + after.slice(tail), caret: head.length };
}
