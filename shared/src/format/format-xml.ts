// Indents XML text by its tags for the body editor's Beautify. It is a layout pass, not a parser:
// mismatched tags are laid out as written rather than rejected.

const isOpeningTag = (piece: string) => /^<[^/!?]/.test(piece) && !piece.endsWith("/>");
const isClosingTag = (piece: string) => piece.startsWith("</");
const isText = (piece: string) => !piece.startsWith("<");

/** The text with one tag per line, two spaces per depth; null when it does not start with a tag. */
export function formatXml(text: string): string | null {
  if (!text.trimStart().startsWith("<")) return null;
  const pieces = text
    .replace(/>\s+</g, "><")
    .split(/(?=<)|(?<=>)/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");

  const lines: string[] = [];
  let depth = 0;
  for (let at = 0; at < pieces.length; at += 1) {
    const piece = pieces[at]!;
    const next = pieces[at + 1];
    const after = pieces[at + 2];
    if (isOpeningTag(piece) && next !== undefined && isText(next) && after !== undefined && isClosingTag(after)) {
      lines.push("  ".repeat(depth) + piece + next + after);
      at += 2;
      continue;
    }
    if (isClosingTag(piece)) depth = Math.max(0, depth - 1);
    lines.push("  ".repeat(depth) + piece);
    if (isOpeningTag(piece)) depth += 1;
  }
  return lines.join("\n");
}
