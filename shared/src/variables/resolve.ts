// Substitution of references, recursive through the variables' values.
import { defaultDynamicSources, dynamicVariables, isDynamicVariable, type DynamicSources } from "./dynamic-variables";
import type { ResolvedVariable, VariableLookup } from "./lookup";
import { findVariableRefs, referencePattern } from "./references";

/** Most variables expanded inside one another along one branch. */
export const MAX_NESTED_EXPANSIONS = 10;

/**
 * Every branch carries its own chain, so a document whose values each refer to the next one several
 * times (a = {{b}}{{b}}, b = {{c}}{{c}}, …) would expand into k^10 copies. One resolution therefore
 * has a budget: at most this many variable expansions, and at most this many characters of variable
 * values put in. Ordinary documents stay far below both; past them references stay as written.
 */
export const RESOLUTION_BUDGET = { expansions: 50_000, characters: 4_000_000 } as const;

export const RESOLUTION_LIMIT_WARNING =
  "Variables expand into too much text; some references are left as written.";

export interface ResolveOptions {
  /** Random source and clock of the dynamic variables. */
  sources?: DynamicSources;
}

export interface ResolvedText {
  text: string;
  /** True when the budget ran out and some references were left as written. */
  truncated: boolean;
}

interface Budget {
  expansions: number;
  characters: number;
  truncated: boolean;
}

function expand(text: string, lookup: VariableLookup, chain: readonly string[], budget: Budget, sources: DynamicSources): string {
  if (!text.includes("{{")) return text;
  // Each level scans with its own pattern, since the nested calls move a pattern's position.
  const pattern = referencePattern();
  let resolved = "";
  let copiedTo = 0;
  for (let match = pattern.exec(text); match !== null; match = pattern.exec(text)) {
    const [written, inner] = match as unknown as [string, string];
    const name = inner.trim();
    const variable = name === "" ? undefined : lookup.get(name);
    const dynamic = variable === undefined && isDynamicVariable(name);
    // Once no expansion is left, the rest of the text stays as written without being looked at.
    if ((variable !== undefined || dynamic) && budget.expansions <= 0) {
      budget.truncated = true;
      break;
    }
    resolved += text.slice(copiedTo, match.index) + replacement(written, name, variable, dynamic);
    copiedTo = pattern.lastIndex;
  }
  return resolved + text.slice(copiedTo);

  function replacement(written: string, name: string, variable: ResolvedVariable | undefined, dynamic: boolean): string {
    if (variable) {
      if (chain.includes(name) || chain.length >= MAX_NESTED_EXPANSIONS) return written;
      const value = variable.value ?? "";
      if (!spend(budget, value)) return written;
      return expand(value, lookup, [...chain, name], budget, sources);
    }
    // A text of millions of generated values costs as much as one of millions of variables.
    if (dynamic) {
      const value = dynamicVariables[name]!.generate(sources);
      return spend(budget, value) ? value : written;
    }
    return written;
  }
}

/** Takes one expansion of `value` from the budget; false when it does not fit. */
function spend(budget: Budget, value: string): boolean {
  if (budget.expansions <= 0 || budget.characters < value.length) {
    budget.truncated = true;
    return false;
  }
  budget.expansions -= 1;
  budget.characters -= value.length;
  return true;
}

/** The text with every resolvable reference replaced, and whether the expansion budget ran out. */
export function resolveVariablesDetailed(text: string, lookup: VariableLookup, options: ResolveOptions = {}): ResolvedText {
  const budget: Budget = { ...RESOLUTION_BUDGET, truncated: false };
  const resolved = expand(text, lookup, [], budget, options.sources ?? defaultDynamicSources);
  return { text: resolved, truncated: budget.truncated };
}

/** The text with every resolvable reference replaced. */
export function resolveVariables(text: string, lookup: VariableLookup, options: ResolveOptions = {}): string {
  return resolveVariablesDetailed(text, lookup, options).text;
}

/** Names referenced directly in `text` that are neither defined nor dynamic, each once, in order. */
export function unresolvedVariables(text: string, lookup: VariableLookup): string[] {
  const names = new Set<string>();
  for (const { name } of findVariableRefs(text)) {
    if (!lookup.get(name) && !isDynamicVariable(name)) names.add(name);
  }
  return [...names];
}
