import { findVariableRefs, lookupVariable, type VariableLookup, type VariableRef } from "@velorn/shared";
import { memo, type ReactNode } from "react";

export const VALID_COLOR = "var(--vn-color-syntax-variableValid)";
export const INVALID_COLOR = "var(--vn-color-syntax-variableInvalid)";

function pieces(text: string, refs: readonly VariableRef[], lookup: VariableLookup, firstIndex: number): ReactNode[] {
  const out: ReactNode[] = [];
  let at = 0;
  refs.forEach((ref, offset) => {
    const index = firstIndex + offset;
    if (ref.start > at) out.push(text.slice(at, ref.start));
    const valid = lookupVariable(ref.name, lookup) !== undefined;
    out.push(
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
  if (at < text.length) out.push(text.slice(at));
  return out;
}

/** The text as plain pieces and coloured reference spans; names stay text, whatever they hold. */
export function highlightReferences(text: string, lookup: VariableLookup): ReactNode[] {
  return pieces(text, findVariableRefs(text), lookup, 0);
}

/** References per block of the mirror: an edit redraws and lays out only the block it falls in. */
const REFS_PER_BLOCK = 32;

const MirrorBlock = memo(function MirrorBlock({ text, lookup, firstIndex }: { text: string; lookup: VariableLookup; firstIndex: number }) {
  return <span className="vn-var-mirror-block">{pieces(text, findVariableRefs(text), lookup, firstIndex)}</span>;
});

/**
 * `highlightReferences` for long texts, cut at reference starts into blocks that React and the
 * layout can leave alone while the user types elsewhere.
 */
export function HighlightedText({ text, lookup }: { text: string; lookup: VariableLookup }) {
  const refs = findVariableRefs(text);
  if (refs.length <= REFS_PER_BLOCK) return <>{pieces(text, refs, lookup, 0)}</>;
  const blocks: ReactNode[] = [];
  for (let first = 0; first < refs.length; first += REFS_PER_BLOCK) {
    const start = first === 0 ? 0 : refs[first]!.start;
    const end = first + REFS_PER_BLOCK < refs.length ? refs[first + REFS_PER_BLOCK]!.start : text.length;
    blocks.push(<MirrorBlock key={first} text={text.slice(start, end)} lookup={lookup} firstIndex={first} />);
  }
  return <>{blocks}</>;
}
