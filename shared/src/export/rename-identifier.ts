const IDENTIFIER_CHAR = /[A-Za-z0-9_$]/;
const BLANK = /\s/;

type Context = { kind: "template" } | { kind: "expression"; braces: number };

/**
 * Renames whole identifiers in script text, leaving strings, comments, template text and property
 * accesses (x.name) alone. One left-to-right scan; regular-expression literals are not recognised.
 */
export function renameIdentifier(source: string, oldName: string, newName: string): string {
  const out: string[] = [];
  const contexts: Context[] = [];
  let at = 0;

  const copyUntil = (end: number) => {
    out.push(source.slice(at, end));
    at = end;
  };
  const isPropertyAccess = (start: number) => {
    let before = start - 1;
    while (before >= 0 && BLANK.test(source[before]!)) before--;
    return source[before] === "." && source[before - 1] !== ".";
  };

  while (at < source.length) {
    const top = contexts[contexts.length - 1];
    const char = source[at]!;

    if (top?.kind === "template") {
      if (char === "\\") copyUntil(Math.min(at + 2, source.length));
      else if (char === "`") {
        contexts.pop();
        copyUntil(at + 1);
      } else if (char === "$" && source[at + 1] === "{") {
        contexts.push({ kind: "expression", braces: 0 });
        copyUntil(at + 2);
      } else copyUntil(at + 1);
      continue;
    }

    if (char === "'" || char === '"') {
      let end = at + 1;
      while (end < source.length && source[end] !== char && source[end] !== "\n") end += source[end] === "\\" ? 2 : 1;
      copyUntil(Math.min(source[end] === char ? end + 1 : end, source.length));
    } else if (char === "/" && source[at + 1] === "/") {
      const end = source.indexOf("\n", at);
      copyUntil(end === -1 ? source.length : end);
    } else if (char === "/" && source[at + 1] === "*") {
      const end = source.indexOf("*/", at + 2);
      copyUntil(end === -1 ? source.length : end + 2);
    } else if (char === "`") {
      contexts.push({ kind: "template" });
      copyUntil(at + 1);
    } else if (IDENTIFIER_CHAR.test(char)) {
      let end = at + 1;
      while (end < source.length && IDENTIFIER_CHAR.test(source[end]!)) end++;
      const word = source.slice(at, end);
      if (word === oldName && !isPropertyAccess(at)) {
        out.push(newName);
        at = end;
      } else copyUntil(end);
    } else {
      if (top?.kind === "expression") {
        if (char === "{") top.braces++;
        else if (char === "}" && top.braces-- === 0) contexts.pop();
      }
      copyUntil(at + 1);
    }
  }
  return out.join("");
}
