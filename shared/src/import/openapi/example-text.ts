// One budget for the example text of a whole import. Each generated example is bounded on its own,
// but a document may reference one large schema (or one large declared example) from thousands of
// operations, and a small file would then unfold into gigabytes of bodies. Once the import has
// written its budget, further examples are left empty.

/** Characters of example text one import may write: bodies, form rows and parameter values together. */
export const EXAMPLE_TEXT_BUDGET = 33_554_432;

export const EXAMPLE_TEXT_BUDGET_WARNING = "Example values were left empty once the import’s examples passed 32 million characters.";

class BudgetSpent extends Error {}

/** The value JSON writes for `value` under `key`: its toJSON answer when it has one. */
function jsonValue(value: unknown, key: string): unknown {
  if (typeof value === "object" && value !== null && typeof (value as { toJSON?: unknown }).toJSON === "function") {
    return (value as { toJSON: (key: string) => unknown }).toJSON(key);
  }
  return value;
}

/**
 * Writes values as JSON.stringify does (with two-space indentation, or none), counting every piece
 * against what is left, so a value far past the budget, or one that refers to itself, stops early.
 */
class CountingWriter {
  readonly pieces: string[] = [];
  constructor(
    private left: number,
    private readonly indent: string,
  ) {}

  get remaining(): number {
    return this.left;
  }

  private put(piece: string): void {
    this.left -= piece.length;
    if (this.left < 0) throw new BudgetSpent();
    this.pieces.push(piece);
  }

  /** Writes a value already through `jsonValue`; false when JSON has no text for it (undefined, a function, a symbol). */
  value(value: unknown, depth: number): boolean {
    if (value === null) this.put("null");
    else if (typeof value === "string") this.put(JSON.stringify(value));
    else if (typeof value === "number") this.put(Number.isFinite(value) ? String(value) : "null");
    else if (typeof value === "boolean") this.put(String(value));
    else if (typeof value === "bigint") throw new TypeError("Do not know how to serialize a BigInt");
    else if (typeof value !== "object") return false;
    else if (Array.isArray(value)) this.array(value, depth);
    else this.object(value as Record<string, unknown>, depth);
    return true;
  }

  private lineBreak(depth: number): void {
    if (this.indent !== "") this.put(`\n${this.indent.repeat(depth)}`);
  }

  private array(items: readonly unknown[], depth: number): void {
    if (items.length === 0) return this.put("[]");
    this.put("[");
    for (let index = 0; index < items.length; index++) {
      if (index > 0) this.put(",");
      this.lineBreak(depth + 1);
      if (!this.value(jsonValue(items[index], String(index)), depth + 1)) this.put("null");
    }
    this.lineBreak(depth);
    this.put("]");
  }

  private object(object: Record<string, unknown>, depth: number): void {
    const separator = this.indent === "" ? ":" : ": ";
    let written = 0;
    for (const key of Object.keys(object)) {
      const value = jsonValue(object[key], key);
      if (value === undefined || typeof value === "function" || typeof value === "symbol") continue;
      this.put(written === 0 ? "{" : ",");
      this.lineBreak(depth + 1);
      this.put(JSON.stringify(key) + separator);
      this.value(value, depth + 1);
      written += 1;
    }
    if (written === 0) return this.put("{}");
    this.lineBreak(depth);
    this.put("}");
  }
}

export class ExampleTextBudget {
  private left: number;
  private warned = false;

  constructor(
    private readonly warn: (text: string) => void,
    limit = EXAMPLE_TEXT_BUDGET,
  ) {
    this.left = limit;
  }

  /** True once an example had to be left empty: later ones need not be made at all. */
  get spent(): boolean {
    return this.warned;
  }

  /**
   * The value as example text: a text as it is, anything else as JSON (indented by two spaces when
   * `indented`), "" for what JSON cannot write. Null, with the warning the first time, once the text
   * would pass what is left of the budget.
   */
  write(value: unknown, indented: boolean): string | null {
    if (this.warned) return null;
    try {
      if (typeof value === "string") {
        if (value.length > this.left) throw new BudgetSpent();
        this.left -= value.length;
        return value;
      }
      const writer = new CountingWriter(this.left, indented ? "  " : "");
      if (!writer.value(jsonValue(value, ""), 0)) return "";
      this.left = writer.remaining;
      return writer.pieces.join("");
    } catch (error) {
      if (!(error instanceof BudgetSpent)) throw error;
      this.warned = true;
      this.warn(EXAMPLE_TEXT_BUDGET_WARNING);
      return null;
    }
  }
}
