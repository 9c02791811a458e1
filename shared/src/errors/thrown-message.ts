/**
 * The text of something thrown, which need not be an Error: its message if it is one, otherwise the
 * caller's fallback, or the value itself as text.
 */
export function thrownMessage(thrown: unknown, fallback?: string): string {
  if (thrown instanceof Error) return thrown.message;
  return fallback ?? String(thrown);
}
