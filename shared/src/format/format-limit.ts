// How much a formatter may write. A small text can describe a huge layout: each level of nesting
// indents every line below it, so thousands of nested brackets would print hundreds of millions of
// characters. Formatting gives up instead, and the text is shown as it stands.

/** Characters a formatter may write: the response size above which bodies are shown as received. */
export const FORMAT_OUTPUT_LIMIT = 5_242_880;

/** A formatter's answer when its output would pass the limit, or the text nests deeper than it can follow. */
export const TOO_LARGE_TO_FORMAT: unique symbol = Symbol("too large to format");

/** The laid-out text; null when the text is not of the format; `TOO_LARGE_TO_FORMAT` when formatting gave up. */
export type FormatResult = string | null | typeof TOO_LARGE_TO_FORMAT;

/** Thrown inside a formatter the moment its output passes the limit. */
export class OutputLimitPassed extends Error {}

/** Counts what a formatter writes against `limit`. */
export class OutputBudget {
  private left: number;
  constructor(limit: number) {
    this.left = limit;
  }

  spend(characters: number): void {
    this.left -= characters;
    if (this.left < 0) throw new OutputLimitPassed();
  }
}
