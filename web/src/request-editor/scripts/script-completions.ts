import type { CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { scriptApiReference } from "./script-api-reference";

const API_PATH_BEFORE_CURSOR = /\bvn(?:\.[A-Za-z]+)*\.?[A-Za-z]*$/;

/** Completes the members of the script API's objects; it stands in for the language's own completions. */
export function scriptApiCompletions(context: CompletionContext): CompletionResult | null {
  const line = context.state.doc.lineAt(context.pos);
  const before = line.text.slice(0, context.pos - line.from);
  const match = API_PATH_BEFORE_CURSOR.exec(before);
  if (!match) return null;
  const start = context.pos - match[0].length;
  const lastDot = match[0].lastIndexOf(".");
  if (lastDot < 0) {
    return { from: start, options: [{ label: "vn", type: "variable", detail: "Velorn script API" }] };
  }
  const members = scriptApiReference[match[0].slice(0, lastDot)];
  if (!members) return null;
  return {
    from: start + lastDot + 1,
    options: Object.entries(members).map(([label, detail]) => ({ label, detail, type: detail.includes("(") ? "method" : "property" })),
    validFor: /^[A-Za-z]*$/,
  };
}
