// Pretty-prints JSON text for the body editor's Beautify. It reads the text itself instead of going
// through JSON.parse: JavaScript objects list integer-like keys first, which would reorder the user's
// members, and a double would round a 19-digit id that the user typed.

type JsonNode =
  | { kind: "literal"; text: string }
  | { kind: "array"; items: JsonNode[] }
  | { kind: "object"; members: Map<string, JsonNode> };

class NotJson extends Error {}

const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
const STRING = /"(?:[^"\\\u0000-\u001f]|\\(?:["\\/bfnrt]|u[0-9a-fA-F]{4}))*"/y;
const WORDS = ["true", "false", "null"] as const;

class Reader {
  at = 0;
  constructor(private readonly text: string) {}

  skipSpace(): void {
    while (this.at < this.text.length) {
      const code = this.text.charCodeAt(this.at);
      if (code !== 0x20 && code !== 0x09 && code !== 0x0a && code !== 0x0d) return;
      this.at += 1;
    }
  }

  done(): boolean {
    return this.at >= this.text.length;
  }

  peek(): string {
    return this.text[this.at] ?? "";
  }

  expect(char: string): void {
    if (this.text[this.at] !== char) throw new NotJson();
    this.at += 1;
  }

  match(pattern: RegExp): string {
    pattern.lastIndex = this.at;
    const found = pattern.exec(this.text);
    if (!found) throw new NotJson();
    this.at += found[0].length;
    return found[0];
  }

  value(): JsonNode {
    this.skipSpace();
    const char = this.peek();
    if (char === "{") return this.object();
    if (char === "[") return this.array();
    if (char === '"') return { kind: "literal", text: this.string() };
    const word = WORDS.find((candidate) => this.text.startsWith(candidate, this.at));
    if (word) {
      this.at += word.length;
      return { kind: "literal", text: word };
    }
    return { kind: "literal", text: shortestNumber(this.match(NUMBER)) };
  }

  /** The string re-written with minimal escaping; the member name's decoded text for objects. */
  string(): string {
    return JSON.stringify(JSON.parse(this.match(STRING)) as string);
  }

  array(): JsonNode {
    this.expect("[");
    const items: JsonNode[] = [];
    this.skipSpace();
    if (this.peek() === "]") {
      this.at += 1;
      return { kind: "array", items };
    }
    for (;;) {
      items.push(this.value());
      this.skipSpace();
      if (this.peek() === "]") break;
      this.expect(",");
    }
    this.at += 1;
    return { kind: "array", items };
  }

  object(): JsonNode {
    this.expect("{");
    const members = new Map<string, JsonNode>();
    this.skipSpace();
    if (this.peek() === "}") {
      this.at += 1;
      return { kind: "object", members };
    }
    for (;;) {
      this.skipSpace();
      const name = this.string();
      this.skipSpace();
      this.expect(":");
      // A repeated name keeps its first place and takes the last value, as JSON.parse does.
      members.set(name, this.value());
      this.skipSpace();
      if (this.peek() === "}") break;
      this.expect(",");
    }
    this.at += 1;
    return { kind: "object", members };
  }
}

/** Sign, significant digits and exponent: two texts with equal keys write the same decimal value. */
function decimalKey(literal: string): string {
  const found = /^(-?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(literal)!;
  const [, sign, whole, fraction = "", exponent = "0"] = found;
  let digits = (whole! + fraction).replace(/^0+/, "");
  if (digits === "") return "0";
  let scale = BigInt(exponent) - BigInt(fraction.length);
  const trailing = digits.length - digits.replace(/0+$/, "").length;
  digits = digits.slice(0, digits.length - trailing);
  scale += BigInt(trailing);
  return `${sign}${digits}e${scale}`;
}

/**
 * The shortest text of the number (1.0 gives 1, 1e2 gives 100) when that text still means the value
 * written; a value a double cannot carry keeps the user's digits rather than a rounded stand-in.
 */
function shortestNumber(literal: string): string {
  // Integers of up to 15 digits are already exact and shortest: the common case skips the comparison.
  if (/^-?(?:0|[1-9]\d{0,14})$/.test(literal)) return literal === "-0" ? "0" : literal;
  const shortest = String(Number(literal));
  return Number.isFinite(Number(literal)) && decimalKey(shortest) === decimalKey(literal) ? shortest : literal;
}

function print(node: JsonNode, indent: string, out: string[]): void {
  if (node.kind === "literal") {
    out.push(node.text);
    return;
  }
  const inner = `${indent}  `;
  if (node.kind === "array") {
    if (node.items.length === 0) {
      out.push("[]");
      return;
    }
    out.push("[\n");
    node.items.forEach((item, index) => {
      out.push(inner);
      print(item, inner, out);
      out.push(index < node.items.length - 1 ? ",\n" : "\n");
    });
    out.push(`${indent}]`);
    return;
  }
  if (node.members.size === 0) {
    out.push("{}");
    return;
  }
  out.push("{\n");
  let left = node.members.size;
  for (const [name, value] of node.members) {
    out.push(inner, name, ": ");
    print(value, inner, out);
    left -= 1;
    out.push(left > 0 ? ",\n" : "\n");
  }
  out.push(`${indent}}`);
}

/** The text printed with two-space indentation, members in their written order; null when it is not JSON. */
export function formatJson(text: string): string | null {
  const reader = new Reader(text);
  let root: JsonNode;
  try {
    root = reader.value();
    reader.skipSpace();
    if (!reader.done()) return null;
  } catch (error) {
    // Nesting deeper than the call stack is reported like text that does not parse.
    if (error instanceof NotJson || error instanceof RangeError || error instanceof SyntaxError) return null;
    throw error;
  }
  const out: string[] = [];
  print(root, "", out);
  return out.join("");
}
