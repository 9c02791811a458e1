/** How one document matched a query so far: its score, the query terms it matched, and where. */
export interface TermMatch {
  score: number;
  queryTerms: string[];
  /** Indexed term to the fields it matched in. */
  match: Record<string, string[]>;
}

/** Document id to its match, in the order the documents rank. */
export type TermMatches = Pick<ReadonlyMap<string, TermMatch>, "get" | "has" | "size" | "keys" | typeof Symbol.iterator>;

const union = (a: string[], b: string[]) => (b.every((term) => a.includes(term)) ? a : [...a, ...b.filter((term) => !a.includes(term))]);

/**
 * Both sides' match of one document. Scores add left to right, as one combined query would add
 * them, so results agree to the last bit; the field matches are joined only when read, which only
 * the few results shown do.
 */
class MergedMatch implements TermMatch {
  readonly score: number;
  readonly queryTerms: string[];
  private fieldMatch: Record<string, string[]> | undefined;

  constructor(
    private readonly left: TermMatch,
    private readonly right: TermMatch,
  ) {
    this.score = left.score + right.score;
    this.queryTerms = union(left.queryTerms, right.queryTerms);
  }

  get match(): Record<string, string[]> {
    return (this.fieldMatch ??= { ...this.left.match, ...this.right.match });
  }
}

/** Documents matched on either side, their scores added where both matched. */
function eitherMatched(left: TermMatches, right: TermMatches): TermMatches {
  if (left.size === 0) return right;
  if (right.size === 0) return left;
  const combined = new Map(left);
  for (const [id, match] of right) {
    const existing = combined.get(id);
    combined.set(id, existing ? new MergedMatch(existing, match) : match);
  }
  return combined;
}

/** Ids of documents: a set, or the keys of matches. */
export type DocIds = Pick<ReadonlySet<string>, "has" | "size" | "keys">;

/**
 * A part of a query answered among some of the documents: its matches there, and the ids of every
 * document it matches in the whole index. Combined by those whole-index counts, parts answered among
 * fewer documents come out in the very order the whole answers would have, so equal scores keep
 * their order.
 */
export interface PartAnswer {
  matches: TermMatches;
  /** Worked out when first asked for: the last part of a query is never combined with another. */
  everywhere(): DocIds;
}

function once(make: () => DocIds): () => DocIds {
  let ids: DocIds | undefined;
  return () => (ids ??= make());
}

/** A part answered in the whole index. */
export const wholeAnswer = (matches: TermMatches): PartAnswer => ({ matches, everywhere: () => matches });

function idsInBoth(left: DocIds, right: DocIds): DocIds {
  const [fewer, more] = left.size <= right.size ? [left, right] : [right, left];
  const ids = new Set<string>();
  for (const id of fewer.keys()) if (more.has(id)) ids.add(id);
  return ids;
}

function idsInEither(left: DocIds, right: DocIds): DocIds {
  if (left.size === 0) return right;
  if (right.size === 0) return left;
  const ids = new Set<string>(left.keys());
  for (const id of right.keys()) ids.add(id);
  return ids;
}

/** Documents matched by both parts, in the order of the side that is smaller in the whole index. */
export function bothAnswered(left: PartAnswer, right: PartAnswer): PartAnswer {
  const matches = new Map<string, TermMatch>();
  const [walked, other] = left.everywhere().size <= right.everywhere().size ? [left.matches, right.matches] : [right.matches, left.matches];
  for (const id of walked.keys()) {
    if (other.has(id)) matches.set(id, new MergedMatch(left.matches.get(id)!, right.matches.get(id)!));
  }
  return { matches, everywhere: once(() => idsInBoth(left.everywhere(), right.everywhere())) };
}

export function eitherAnswered(left: PartAnswer, right: PartAnswer): PartAnswer {
  return { matches: eitherMatched(left.matches, right.matches), everywhere: once(() => idsInEither(left.everywhere(), right.everywhere())) };
}
