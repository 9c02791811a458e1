import { parse as parseYaml } from "yaml";
import { ImportError } from "./import-error";

/** An anchor may be expanded at most this often, so a small file cannot unfold into a huge document. */
const MAX_ALIAS_EXPANSIONS = 100;
// The parser counts the anchored node itself as one use of the anchor.
const PARSER_ALIAS_LIMIT = MAX_ALIAS_EXPANSIONS + 1;

/** JSON when the text looks like JSON and parses as such, else YAML 1.2; an empty text gives null. */
export function parseJsonOrYaml(text: string): unknown {
  const trimmed = text.trim();
  if (trimmed.startsWith("{") || trimmed.startsWith("[")) {
    try {
      return JSON.parse(trimmed);
    } catch {
      // Broken JSON is still given to the YAML parser, which accepts JSON-like flow syntax.
    }
  }
  try {
    return parseYaml(text, { version: "1.2", maxAliasCount: PARSER_ALIAS_LIMIT, logLevel: "error" }) ?? null;
  } catch (error) {
    const firstLine = error instanceof Error ? error.message.split("\n")[0]!.trim() : "";
    throw new ImportError(firstLine ? `The file is not valid JSON or YAML (${firstLine}).` : "The file is not valid JSON or YAML.");
  }
}
