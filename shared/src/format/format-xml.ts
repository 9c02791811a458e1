// Indents XML text by its tags for the body editor's Beautify. It is a layout pass, not a parser:
// mismatched tags are laid out as written rather than rejected.
import { FORMAT_OUTPUT_LIMIT, TOO_LARGE_TO_FORMAT, type FormatResult } from "./format-limit";

const isOpeningTag = (piece: string) => /^<[^/!?]/.test(piece) && !piece.endsWith("/>");
const isClosingTag = (piece: string) => piece.startsWith("</");
const isText = (piece: string) => !piece.startsWith("<");

/**
 * The text with one tag per line, two spaces per depth; null when it does not start with a tag;
 * `TOO_LARGE_TO_FORMAT` once the output would pass `limit` characters.
 */
export function formatXml(text: string, limit = FORMAT_OUTPUT_LIMIT): FormatResult {
  if (!text.trimStart().startsWith("<")) return null;
  const pieces = text
    .replace(/>\s+</g, "><")
    .split(/(?=<)|(?<=>)/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");

  const lines: string[] = [];
  let written = 0;
  // Measured before the indentation is made, so that deep nesting never builds its long lines.
  const addLine = (depth: number, content: string) => {
    written += 2 * depth + content.length + 1;
    if (written - 1 > limit) return false;
    lines.push("  ".repeat(depth) + content);
    return true;
  };
  let depth = 0;
  for (let at = 0; at < pieces.length; at += 1) {
    const piece = pieces[at]!;
    const next = pieces[at + 1];
    const after = pieces[at + 2];
    if (isOpeningTag(piece) && next !== undefined && isText(next) && after !== undefined && isClosingTag(after)) {
      if (!addLine(depth, piece + next + after)) return TOO_LARGE_TO_FORMAT;
      at += 2;
      continue;
    }
    if (isClosingTag(piece)) depth = Math.max(0, depth - 1);
    if (!addLine(depth, piece)) return TOO_LARGE_TO_FORMAT;
    if (isOpeningTag(piece)) depth += 1;
  }
  return lines.join("\n");
}
