import { findVariableRefs, lookupVariable, type VariableLookup } from "@velorn/shared";
import type { ReactNode } from "react";

export const VALID_COLOR = "var(--vn-color-syntax-variableValid)";
export const INVALID_COLOR = "var(--vn-color-syntax-variableInvalid)";

/** The text as plain pieces and coloured reference spans; names stay text, whatever they hold. */
export function highlightReferences(text: string, lookup: VariableLookup): ReactNode[] {
  const pieces: ReactNode[] = [];
  let at = 0;
  findVariableRefs(text).forEach((ref, index) => {
    if (ref.start > at) pieces.push(text.slice(at, ref.start));
    const valid = lookupVariable(ref.name, lookup) !== undefined;
    pieces.push(
      <span
        key={`ref-${index}`}
        className="vn-var-ref"
        data-var-name={ref.name}
        data-var-index={index}
        data-var-state={valid ? "valid" : "invalid"}
        style={{ color: valid ? VALID_COLOR : INVALID_COLOR }}
      >
        {text.slice(ref.start, ref.end)}
      </span>,
    );
    at = ref.end;
  });
  if (at < text.length) pieces.push(text.slice(at));
  return pieces;
}
