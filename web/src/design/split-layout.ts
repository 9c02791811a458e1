// A split's panel sizes, in per cent, kept per split id under "vn.layout.<id>".

export type SplitLayout = Record<string, number>;

export function layoutKey(id: string): string {
  return `vn.layout.${id}`;
}

export function splitPanelIds(id: string): [string, string] {
  return [`${id}-a`, `${id}-b`];
}

/** The two sizes are written as fractions that sum to 100, give or take rounding. */
const SIZE_SUM_TOLERANCE = 0.5;

// A stored size outside the split (1e308, a negative, NaN written by hand) would collapse both panels.
const isPanelSize = (size: unknown): size is number => typeof size === "number" && Number.isFinite(size) && size > 0 && size < 100;

/** The saved layout of a split, or null when there is none that fits its two panels. */
export function readSplitLayout(id: string): SplitLayout | null {
  let text: string | null;
  try {
    text = localStorage.getItem(layoutKey(id));
  } catch {
    return null;
  }
  if (text === null) return null;
  let saved: unknown;
  try {
    saved = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof saved !== "object" || saved === null) return null;
  const sizes = saved as Record<string, unknown>;
  const [first, second] = splitPanelIds(id);
  const a = sizes[first];
  const b = sizes[second];
  return isPanelSize(a) && isPanelSize(b) && Math.abs(a + b - 100) <= SIZE_SUM_TOLERANCE ? { [first]: a, [second]: b } : null;
}

export function writeSplitLayout(id: string, layout: SplitLayout): void {
  try {
    localStorage.setItem(layoutKey(id), JSON.stringify(layout));
  } catch {
    // Losing a panel size is harmless; the split simply starts from its defaults next time.
  }
}
