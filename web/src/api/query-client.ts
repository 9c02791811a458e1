import { QueryClient } from "@tanstack/react-query";

/**
 * The server-data cache: a failed query is tried once more, data counts as stale after ten seconds
 * and is fetched again when the window regains focus; changes are never repeated on their own.
 */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: 1, staleTime: 10_000, refetchOnWindowFocus: true },
      mutations: { retry: false },
    },
  });
}
