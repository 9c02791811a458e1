/** Distinct warning texts in the order first raised. */
export class WarningList {
  private readonly seen = new Set<string>();
  readonly texts: string[] = [];

  add(text: string): void {
    if (this.seen.has(text)) return;
    this.seen.add(text);
    this.texts.push(text);
  }

  get first(): string | undefined {
    return this.texts[0];
  }
}
