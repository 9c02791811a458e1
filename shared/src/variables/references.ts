// Double-brace references: `{{name}}`, the name trimmed, no braces or line breaks inside.

/** One reference per match, left to right, without overlaps. A fresh regex per use keeps `lastIndex` private. */
export const referencePattern = (): RegExp => /\{\{([^{}\n\r]+)\}\}/g;

export interface VariableRef {
  name: string;
  /** Offset of the first `{` (UTF-16 code units). */
  start: number;
  /** Offset just past the last `}`. */
  end: number;
}

/** Every reference whose trimmed name is not empty, in text order. */
export function findVariableRefs(text: string): VariableRef[] {
  const refs: VariableRef[] = [];
  if (!text.includes("{{")) return refs;
  for (const match of text.matchAll(referencePattern())) {
    const name = match[1]!.trim();
    if (name !== "") refs.push({ name, start: match.index, end: match.index + match[0].length });
  }
  return refs;
}
