/**
 * A load (code the page brings in on demand, and what it sets up) run once and shared by every caller;
 * a load that failed is run again by the next call, so that a passing fault does not stay for the
 * page's life.
 */
export function loadOnce<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | undefined;
  return () =>
    (loading ??= load().catch((cause: unknown) => {
      loading = undefined;
      throw cause;
    }));
}
