import type { SearchResult } from "minisearch";

/** How one document matched a query so far: its score, the query terms it matched, and where. */
export interface TermMatch {
  score: number;
  queryTerms: string[];
  /** Indexed term to the fields it matched in. */
  match: Record<string, string[]>;
}

export type TermMatches = Map<string, TermMatch>;

export function matchesOf(results: readonly SearchResult[]): TermMatches {
  const matches: TermMatches = new Map();
  for (const result of results) matches.set(result.id as string, { score: result.score, queryTerms: result.queryTerms, match: result.match });
  return matches;
}

const union = (a: string[], b: string[]) => (b.every((term) => a.includes(term)) ? a : [...a, ...b.filter((term) => !a.includes(term))]);

// Scores add left to right, as one combined query would add them, so results agree to the last bit.
const merged = (left: TermMatch, right: TermMatch): TermMatch => ({
  score: left.score + right.score,
  queryTerms: union(left.queryTerms, right.queryTerms),
  match: { ...left.match, ...right.match },
});

/** Documents matched on both sides; neither input is changed, so either may be a cached answer. */
export function bothMatched(left: TermMatches, right: TermMatches): TermMatches {
  const combined: TermMatches = new Map();
  const [fewer, more] = left.size <= right.size ? [left, right] : [right, left];
  for (const id of fewer.keys()) {
    if (!more.has(id)) continue;
    combined.set(id, merged(left.get(id)!, right.get(id)!));
  }
  return combined;
}

/** Documents matched on either side, their scores added where both matched. */
export function eitherMatched(left: TermMatches, right: TermMatches): TermMatches {
  const combined: TermMatches = new Map(left);
  for (const [id, match] of right) {
    const existing = combined.get(id);
    combined.set(id, existing ? merged(existing, match) : match);
  }
  return combined;
}
