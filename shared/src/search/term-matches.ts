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

/** Ids of documents: a set, or the keys of matches. */
export type DocIds = Pick<ReadonlySet<string>, "has" | "size" | "keys">;

/** Documents by the index's short ids: marks, and how many are marked. */
export interface MarkedIds {
  readonly marks: Uint8Array;
  readonly size: number;
}

/**
 * A part of a query answered among some of the documents, by the index's short ids: which matched
 * there, with their scores and the query terms they matched (one bit each), and which it matches in
 * the whole index. Combined by those whole-index counts, parts answered among fewer documents rank
 * equal scores in the very order whole answers would have. Nothing is kept per document but a few
 * numbers: a first letter matches nearly every document, and only the few shown need their matches.
 */
export interface PartAnswer {
  /** The matched documents, in no order. */
  readonly ids: Int32Array;
  readonly member: Uint8Array;
  readonly scores: Float64Array;
  /** The distinct query terms of the part, in the order a document's match lists them. */
  readonly termList: readonly string[];
  /** Per document, a bit for each term of `termList` it matched; unused once the list passes 32 terms. */
  readonly terms: Uint32Array;
  /** Worked out when first asked for: the last part of a query is never combined with another. */
  everywhere(): MarkedIds;
  /** Below zero when document `a` comes before `b` in the order the engine's answers list them. */
  before(a: number, b: number): number;
  /** The document's match as the engine's answers give it. */
  matchOf(shortId: number): TermMatch;
}

function once<T>(make: () => T): () => T {
  let made: T | undefined;
  return () => (made ??= make());
}

/** The ids a part matched: the members of `among` that `keep` keeps. */
function idsWhere(among: Int32Array, keep: (shortId: number) => boolean): Int32Array {
  const kept = new Int32Array(among.length);
  let count = 0;
  for (const shortId of among) if (keep(shortId)) kept[count++] = shortId;
  return kept.subarray(0, count);
}

const TERM_BITS = 32;

/**
 * The terms of both sides, the left's first, and what turns a right side's bits into the joined
 * list's: the left's bits stay as they are.
 */
function joinTerms(left: readonly string[], right: readonly string[]): { termList: readonly string[]; rightBits: (bits: number) => number } {
  const termList = union([...left], [...right]);
  const moved = right.map((term) => 2 ** termList.indexOf(term));
  const rightBits = (bits: number) => {
    let joined = 0;
    for (let at = 0; bits !== 0; at++, bits >>>= 1) if (bits & 1) joined |= moved[at]!;
    return joined;
  };
  return { termList, rightBits };
}

/** How many distinct query terms the document matched. */
export function termsMatched(answer: PartAnswer, shortId: number): number {
  if (answer.termList.length > TERM_BITS) return answer.matchOf(shortId).queryTerms.length;
  let bits = answer.terms[shortId]!;
  let count = 0;
  for (; bits !== 0; bits >>>= 1) count += bits & 1;
  return count;
}

function marksOf(bound: number, combine: (shortId: number) => boolean): MarkedIds {
  const marks = new Uint8Array(bound);
  let size = 0;
  for (let shortId = 0; shortId < bound; shortId++) {
    if (combine(shortId)) {
      marks[shortId] = 1;
      size += 1;
    }
  }
  return { marks, size };
}

/** What `ids`, each matched on one side or both, matched: their scores and query terms joined. */
function joined(left: PartAnswer, right: PartAnswer, ids: Int32Array): Pick<PartAnswer, "member" | "scores" | "termList" | "terms"> {
  const bound = left.member.length;
  const { termList, rightBits } = joinTerms(left.termList, right.termList);
  const member = new Uint8Array(bound);
  const scores = new Float64Array(bound);
  const terms = new Uint32Array(bound);
  for (const shortId of ids) {
    member[shortId] = 1;
    const [inLeft, inRight] = [left.member[shortId] === 1, right.member[shortId] === 1];
    // Left to right, as one combined query adds them, so that sums agree to the last bit.
    scores[shortId] = inLeft && inRight ? left.scores[shortId]! + right.scores[shortId]! : inLeft ? left.scores[shortId]! : right.scores[shortId]!;
    terms[shortId] = (inLeft ? left.terms[shortId]! : 0) | (inRight ? rightBits(right.terms[shortId]!) : 0);
  }
  return { member, scores, termList, terms };
}

/** Documents matched by both parts, in the order of the side that is smaller in the whole index. */
export function bothAnswered(left: PartAnswer, right: PartAnswer): PartAnswer {
  const walkedLeft = left.everywhere().size <= right.everywhere().size;
  const [walked, other] = walkedLeft ? [left, right] : [right, left];
  const bound = left.member.length;
  const ids = idsWhere(walked.ids, (shortId) => other.member[shortId] === 1);
  return {
    ids,
    ...joined(left, right, ids),
    everywhere: once(() => {
      const [l, r] = [left.everywhere().marks, right.everywhere().marks];
      return marksOf(bound, (shortId) => l[shortId] === 1 && r[shortId] === 1);
    }),
    before: walked.before,
    matchOf: (shortId) => new MergedMatch(left.matchOf(shortId), right.matchOf(shortId)),
  };
}

/** Documents matched on either side, the left side's first in its order, their scores added where both matched. */
export function eitherAnswered(left: PartAnswer, right: PartAnswer): PartAnswer {
  const everywhere = once(() => {
    const [l, r] = [left.everywhere(), right.everywhere()];
    if (l.size === 0) return r;
    if (r.size === 0) return l;
    return marksOf(l.marks.length, (shortId) => l.marks[shortId] === 1 || r.marks[shortId] === 1);
  });
  if (left.ids.length === 0) return { ...right, everywhere };
  if (right.ids.length === 0) return { ...left, everywhere };
  const onlyRight = idsWhere(right.ids, (shortId) => left.member[shortId] !== 1);
  const ids = new Int32Array(left.ids.length + onlyRight.length);
  ids.set(left.ids);
  ids.set(onlyRight, left.ids.length);
  return {
    ids,
    ...joined(left, right, ids),
    everywhere,
    before(a, b) {
      const [inLeftA, inLeftB] = [left.member[a] === 1, left.member[b] === 1];
      if (inLeftA && inLeftB) return left.before(a, b);
      if (inLeftA !== inLeftB) return inLeftA ? -1 : 1;
      return right.before(a, b);
    },
    matchOf(shortId) {
      const [inLeft, inRight] = [left.member[shortId] === 1, right.member[shortId] === 1];
      if (inLeft && inRight) return new MergedMatch(left.matchOf(shortId), right.matchOf(shortId));
      return inLeft ? left.matchOf(shortId) : right.matchOf(shortId);
    },
  };
}
