// Pretty-prints JSON text for the body editor's Beautify. It reads the text itself instead of going
// through JSON.parse: JavaScript objects list integer-like keys first, which would reorder the user's
// members, and a double would round a 19-digit id that the user typed.
import { FORMAT_OUTPUT_LIMIT, OutputBudget, OutputLimitPassed, TOO_LARGE_TO_FORMAT, type FormatResult } from "./format-limit";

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
    return { kind: "literal", text: this.literal() };
  }

  /** A string, word or number at the reading position, as it is printed. */
  literal(): string {
    if (this.peek() === '"') return this.string();
    const word = WORDS.find((candidate) => this.text.startsWith(candidate, this.at));
    if (word) {
      this.at += word.length;
      return word;
    }
    return shortestNumber(this.match(NUMBER));
  }

  /** The string re-written with minimal escaping; the member name's decoded text for objects. */
  string(): string {
    const plain = this.plainString();
    if (plain !== null) return plain;
    return JSON.stringify(JSON.parse(this.match(STRING)) as string);
  }

  /**
   * A string without escapes, control characters or surrogates, which already is its minimal form:
   * re-writing megabytes of such strings through the JSON engine would only cost time. Null for any
   * other string, which the full reading handles.
   */
  private plainString(): string | null {
    const { text } = this;
    if (text.charCodeAt(this.at) !== 0x22) return null;
    for (let end = this.at + 1; end < text.length; end++) {
      const code = text.charCodeAt(end);
      if (code === 0x22) {
        const written = text.slice(this.at, end + 1);
        this.at = end + 1;
        return written;
      }
      if (code === 0x5c || code < 0x20 || (code >= 0xd800 && code <= 0xdfff)) return null;
    }
    return null;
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
  // A text the engine writes back unchanged is the shortest one of its value already.
  if (shortest === literal) return literal;
  return Number.isFinite(Number(literal)) && decimalKey(shortest) === decimalKey(literal) ? shortest : literal;
}

class TreePrinter {
  readonly out: string[] = [];
  constructor(private readonly budget: OutputBudget) {}

  private push(...pieces: string[]): void {
    for (const piece of pieces) {
      this.budget.spend(piece.length);
      this.out.push(piece);
    }
  }

  print(node: JsonNode, indent: string): void {
    if (node.kind === "literal") {
      this.push(node.text);
      return;
    }
    const inner = `${indent}  `;
    if (node.kind === "array") {
      if (node.items.length === 0) {
        this.push("[]");
        return;
      }
      this.push("[\n");
      node.items.forEach((item, index) => {
        this.push(inner);
        this.print(item, inner);
        this.push(index < node.items.length - 1 ? ",\n" : "\n");
      });
      this.push(`${indent}]`);
      return;
    }
    if (node.members.size === 0) {
      this.push("{}");
      return;
    }
    this.push("{\n");
    let left = node.members.size;
    for (const [name, value] of node.members) {
      this.push(inner, name, ": ");
      this.print(value, inner);
      left -= 1;
      this.push(left > 0 ? ",\n" : "\n");
    }
    this.push(`${indent}}`);
  }
}

class TreeNeeded extends Error {}

/**
 * Prints while it reads, without building the tree: the common case of a large response, where the
 * tree's millions of small objects cost more than the reading. An object that repeats a member name
 * needs the tree's merge, so the printer gives up on it (`TreeNeeded`) and the tree path runs.
 */
class StreamPrinter extends Reader {
  out = "";
  private readonly indents = [""];

  constructor(
    text: string,
    private readonly limit: number,
  ) {
    super(text);
  }

  private indent(depth: number): string {
    while (this.indents.length <= depth) this.indents.push(`${this.indents[this.indents.length - 1]}  `);
    return this.indents[depth]!;
  }

  print(depth: number): void {
    // Every value's indentation and text pass through here, so the output is measured often enough.
    if (this.out.length > this.limit) throw new OutputLimitPassed();
    this.skipSpace();
    const char = this.peek();
    if (char === "{") this.printObject(depth);
    else if (char === "[") this.printArray(depth);
    else this.out += this.literal();
  }

  private printArray(depth: number): void {
    this.expect("[");
    this.skipSpace();
    if (this.peek() === "]") {
      this.at += 1;
      this.out += "[]";
      return;
    }
    const inner = this.indent(depth + 1);
    this.out += "[\n";
    for (;;) {
      this.out += inner;
      this.print(depth + 1);
      this.skipSpace();
      if (this.peek() === "]") break;
      this.expect(",");
      this.out += ",\n";
    }
    this.at += 1;
    this.out += `\n${this.indent(depth)}]`;
  }

  private printObject(depth: number): void {
    this.expect("{");
    this.skipSpace();
    if (this.peek() === "}") {
      this.at += 1;
      this.out += "{}";
      return;
    }
    const inner = this.indent(depth + 1);
    const names = new Set<string>();
    this.out += "{\n";
    for (;;) {
      this.skipSpace();
      const name = this.string();
      if (names.has(name)) throw new TreeNeeded();
      names.add(name);
      this.skipSpace();
      this.expect(":");
      this.out += `${inner}${name}: `;
      this.print(depth + 1);
      this.skipSpace();
      if (this.peek() === "}") break;
      this.expect(",");
      this.out += ",\n";
    }
    this.at += 1;
    this.out += `\n${this.indent(depth)}}`;
  }
}

/**
 * How a failed reading or printing is answered: text that does not parse is no JSON; nesting deeper
 * than the call stack (a RangeError, as is a string past the engine's length) or output past the
 * limit is too large to format.
 */
function failureOf(error: unknown): null | typeof TOO_LARGE_TO_FORMAT {
  if (error instanceof NotJson || error instanceof SyntaxError) return null;
  if (error instanceof OutputLimitPassed || error instanceof RangeError) return TOO_LARGE_TO_FORMAT;
  throw error;
}

/**
 * The streamed print, or `TreeNeeded` when the tree must decide: a repeated name, or output past the
 * limit before the end (a repeated name further on could still merge the print below the limit).
 */
function printStreaming(text: string, limit: number): FormatResult | TreeNeeded {
  const printer = new StreamPrinter(text, limit);
  try {
    printer.print(0);
    printer.skipSpace();
    if (!printer.done()) return null;
    return printer.out.length > limit ? new TreeNeeded() : printer.out;
  } catch (error) {
    if (error instanceof TreeNeeded) return error;
    if (error instanceof OutputLimitPassed) return new TreeNeeded();
    return failureOf(error);
  }
}

/**
 * The text printed with two-space indentation, members in their written order; null when it is not
 * JSON; `TOO_LARGE_TO_FORMAT` once the output would pass `limit` characters.
 */
export function formatJson(text: string, limit = FORMAT_OUTPUT_LIMIT): FormatResult {
  const streamed = printStreaming(text, limit);
  if (!(streamed instanceof TreeNeeded)) return streamed;
  const reader = new Reader(text);
  try {
    const root = reader.value();
    reader.skipSpace();
    if (!reader.done()) return null;
    const printer = new TreePrinter(new OutputBudget(limit));
    printer.print(root, "");
    return printer.out.join("");
  } catch (error) {
    return failureOf(error);
  }
}
