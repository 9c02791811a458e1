import { QueryClient, focusManager } from "@tanstack/react-query";

// The page's one cache, remembered so that the end of a session can empty it.
let pageCache: QueryClient | null = null;

/**
 * The server-data cache: a failed query is tried once more, data counts as stale after ten seconds
 * and is fetched again when the window regains focus; changes are never repeated on their own.
 */
export function createQueryClient(): QueryClient {
  followWindowFocus();
  pageCache = new QueryClient({
    defaultOptions: {
      queries: { retry: 1, staleTime: 10_000, refetchOnWindowFocus: true },
      mutations: { retry: false },
    },
  });
  return pageCache;
}

/** Forgets every cached server answer (session end and sign-out). */
export function clearQueryCache(): void {
  pageCache?.clear();
}

/**
 * Coming back to the window from another application (the browser, after adding a passkey) is a
 * window focus, which the cache's own listener for page visibility never hears.
 */
function followWindowFocus(): void {
  focusManager.setEventListener((focusChanged) => {
    const listener = () => focusChanged();
    window.addEventListener("visibilitychange", listener);
    window.addEventListener("focus", listener);
    return () => {
      window.removeEventListener("visibilitychange", listener);
      window.removeEventListener("focus", listener);
    };
  });
}
