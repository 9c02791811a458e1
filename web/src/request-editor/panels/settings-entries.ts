/** The redirect limit an entry asks for: rounded, clamped to 0..50; null for text that is no number. */
export function maxRedirectsFromEntry(text: string): number | null {
  const value = Math.round(Number(text));
  return Number.isNaN(value) ? null : Math.min(50, Math.max(0, value));
}

/**
 * The request's own time-out an entry asks for: null for an emptied field (the app default applies),
 * undefined for an entry to ignore (no number, or below 1 ms), else rounded and at most 600000.
 */
export function requestTimeoutFromEntry(text: string): number | null | undefined {
  if (text.trim() === "") return null;
  const value = Math.round(Number(text));
  if (Number.isNaN(value) || value < 1) return undefined;
  return Math.min(600_000, value);
}
