import type MiniSearch from "minisearch";
import type { SearchOptions } from "minisearch";
import type { DocIds, PartAnswer, TermMatch, TermMatches } from "./term-matches";
import { TermLists, termsWithin, type BegunTerms, type TermData, type TermTreeInternals } from "./term-tree";

/*
 * MiniSearch's own search builds a result object per matched document, copies it into another and
 * sorts them all: for the first letter of a word, which begins a term in nearly every document, that
 * is most of a keystroke. This scores one term over the same index with the same arithmetic, in the
 * same order, so every score is the engine's to the last bit, and builds a document's field matches
 * only when they are read. The version of MiniSearch is pinned for it: the tests compare every
 * answer with the engine's own.
 */

interface IndexInternals {
  _index: TermTreeInternals;
  _fieldIds: Record<string, number>;
  _fieldLength: Map<number, number[]>;
  _avgFieldLength: number[];
  _documentCount: number;
  _documentIds: Map<number, unknown>;
  _idToShortId: Map<unknown, number>;
  /** One past the largest short id given out. */
  _nextId: number;
  _options: { fields: string[]; processTerm: (term: string, field?: string) => string | string[] | null | undefined | false; searchOptions: SearchOptions };
  /** Drops a posting of a discarded document, as the engine's search does when it meets one. */
  removeTerm(fieldId: number, documentId: number, term: string): void;
}

/**
 * What scoring reads for every posting, by short id in flat arrays: whether the document is live and
 * its fields' lengths. A lookup in the engine's maps of 100,000 documents costs many times a read
 * here, and a first letter meets hundreds of thousands of postings. A short id's lengths never
 * change (a replaced document gets a new one), so only new ids are read in, into arrays that grow
 * by doubling; a document that goes is unmarked as the engine takes its id out, rather than all
 * the marks being made again from the engine's ids after every edit.
 */
class PostingFacts {
  private bound = 0;
  live = new Uint8Array(0);
  lengths: Float64Array[] = [];

  constructor(ids: Map<number, unknown>) {
    const remove = ids.delete;
    const live = () => this.live;
    ids.delete = function (this: Map<number, unknown>, shortId) {
      if (shortId < live().length) live()[shortId] = 0;
      return remove.call(this, shortId);
    };
  }

  refresh(index: IndexInternals, fieldCount: number): void {
    const bound = index._nextId;
    if (bound === this.bound) return;
    if (bound > this.live.length) {
      const capacity = Math.max(bound, 2 * this.live.length, 1024);
      const grown = <A extends Uint8Array | Float64Array>(old: A, make: (length: number) => A): A => {
        const next = make(capacity);
        next.set(old);
        return next;
      };
      this.live = grown(this.live, (length) => new Uint8Array(length));
      this.lengths = Array.from({ length: fieldCount }, (_, field) => grown(this.lengths[field] ?? new Float64Array(0), (length) => new Float64Array(length)));
    }
    for (let shortId = this.bound; shortId < bound; shortId++) {
      this.live[shortId] = index._documentIds.has(shortId) ? 1 : 0;
      const lengths = index._fieldLength.get(shortId);
      if (lengths) for (let field = 0; field < fieldCount; field++) this.lengths[field]![shortId] = lengths[field]!;
    }
    this.bound = bound;
  }
}

const postingFacts = new WeakMap<object, PostingFacts>();

/** The facts of the engine's documents; made anew when the engine starts its ids again. */
function factsOf(index: IndexInternals): PostingFacts {
  let facts = postingFacts.get(index._documentIds);
  if (!facts) postingFacts.set(index._documentIds, (facts = new PostingFacts(index._documentIds)));
  facts.refresh(index, Object.keys(index._fieldIds).length);
  return facts;
}

const NO_POSTINGS = { start: new Int32Array(1), docs: new Int32Array(0), freqs: new Int32Array(0) };
const NO_TERMS: BegunTerms = { terms: [], data: [], postingsOf: () => NO_POSTINGS };

const termLists = new WeakMap<object, TermLists>();

function termListsOf(index: IndexInternals): TermLists {
  let lists = termLists.get(index._index);
  if (!lists) termLists.set(index._index, (lists = new TermLists(index._index, () => index._nextId)));
  return lists;
}

const DEFAULT_WEIGHTS = { fuzzy: 0.45, prefix: 0.375 };
const DEFAULT_BM25 = { k: 1.2, b: 0.7, d: 0.5 };

const getOwnProperty = <V>(object: Record<string, V>, key: string): V | undefined =>
  Object.prototype.hasOwnProperty.call(object, key) ? object[key] : undefined;

/**
 * The matches of one term, kept in flat typed arrays until a document's are asked for: a kept answer
 * then holds a few buffers rather than thousands of objects for the collector to walk.
 */
export class ScoredTerm {
  /** Short ids of the scored documents, in the order the engine first meets them. */
  readonly docs: Int32Array;
  readonly scores: Float64Array;
  count = 0;
  /** Per scored document, its (derived term, field) pairs in the order met, as a linked list. */
  private readonly first: Int32Array;
  private readonly last: Int32Array;
  private readonly pairTerm: Int32Array;
  private readonly pairField: Int32Array;
  private readonly pairNext: Int32Array;
  private pairs = 0;

  /** `postings` bounds both the documents and the pairs met; `termOf` names a derived term by its index. */
  constructor(
    readonly fields: readonly string[],
    postings: number,
    private readonly termOf: (derivedTerm: number) => string = () => "",
  ) {
    this.docs = new Int32Array(postings);
    this.scores = new Float64Array(postings);
    this.first = new Int32Array(postings);
    this.last = new Int32Array(postings);
    this.pairTerm = new Int32Array(postings);
    this.pairField = new Int32Array(postings);
    this.pairNext = new Int32Array(postings).fill(-1);
  }

  /** A document met for the first time; its position. */
  addDoc(docId: number): number {
    this.docs[this.count] = docId;
    return this.count++;
  }

  /** What one (derived term, field) adds to the document at `at`. */
  add(at: number, derivedTerm: number, field: number, score: number, firstMet: boolean): void {
    const pair = this.pairs++;
    this.pairTerm[pair] = derivedTerm;
    this.pairField[pair] = field;
    if (firstMet) {
      this.first[at] = pair;
      this.scores[at] = score;
    } else {
      this.pairNext[this.last[at]!] = pair;
      this.scores[at]! += score;
    }
    this.last[at] = pair;
  }

  /** Positions of the documents, highest score first, equal scores in the order met, as the engine sorts. */
  ranked(): Int32Array {
    return this.docs
      .subarray(0, this.count)
      .map((_, at) => at)
      .sort((x, y) => this.scores[y]! - this.scores[x]! || x - y);
  }

  /** The engine's `match` of the document at `at`: each derived term to the fields it was met in. */
  matchAt(at: number): Record<string, string[]> {
    let match: Record<string, string[]> | undefined;
    for (let pair = this.first[at]!; pair !== -1; pair = this.pairNext[pair]!) {
      const term = this.termOf(this.pairTerm[pair]!);
      const field = this.fields[this.pairField[pair]!]!;
      if (!match) match = { [term]: [field] };
      else {
        const fields = getOwnProperty(match, term);
        if (fields) fields.push(field);
        else match[term] = [field];
      }
    }
    return match ?? {};
  }
}

/** One document's match of one term; its field matches are read from the scored term when first asked for. */
export class ScoredMatch implements TermMatch {
  private fieldMatch: Record<string, string[]> | undefined;

  constructor(
    readonly score: number,
    readonly queryTerms: string[],
    private readonly scored: ScoredTerm,
    private readonly at: number,
  ) {}

  get match(): Record<string, string[]> {
    return (this.fieldMatch ??= this.scored.matchAt(this.at));
  }
}

/**
 * The scored documents as the engine's results would list them, highest score first and equal
 * scores in the order met, without a map or a result object built for each.
 */
class ScoredMatches implements TermMatches {
  private readonly queryTerms: string[];
  /** Each document's match is made once, however often the answer is walked. */
  private readonly made: (TermMatch | undefined)[] = [];

  private order: Int32Array | undefined;

  constructor(
    private readonly scored: ScoredTerm,
    private readonly positionOf: Int32Array,
    private readonly index: IndexInternals,
    query: string,
  ) {
    this.queryTerms = [query];
  }

  get size(): number {
    return this.scored.count;
  }

  private get ranked(): Int32Array {
    return (this.order ??= this.scored.ranked());
  }

  private positionOfId(id: string): number {
    const docId = this.index._idToShortId.get(id);
    return docId === undefined || docId >= this.positionOf.length ? -1 : this.positionOf[docId]!;
  }

  has(id: string): boolean {
    return this.positionOfId(id) !== -1;
  }

  get(id: string): TermMatch | undefined {
    const at = this.positionOfId(id);
    return at === -1 ? undefined : this.matchAt(at);
  }

  private idAt(at: number): string {
    return this.index._documentIds.get(this.scored.docs[at]!) as string;
  }

  private matchAt(at: number): TermMatch {
    return (this.made[at] ??= new ScoredMatch(this.scored.scores[at]!, this.queryTerms, this.scored, at));
  }

  *keys(): MapIterator<string> {
    for (const at of this.ranked) yield this.idAt(at);
  }

  *[Symbol.iterator](): MapIterator<[string, TermMatch]> {
    for (const at of this.ranked) yield [this.idAt(at), this.matchAt(at)];
  }
}

/** Documents marked by short id: a term's matches in the whole index, counted while it is scored. */
export class MarkedShortIds {
  readonly marks: Uint8Array;
  size = 0;

  constructor(bound: number) {
    this.marks = new Uint8Array(bound);
  }

  mark(docId: number): void {
    if (this.marks[docId]) return;
    this.marks[docId] = 1;
    this.size += 1;
  }
}

/** The marked documents by their ids. */
class MarkedDocs implements DocIds {
  constructor(
    private readonly index: IndexInternals,
    private readonly marked: MarkedShortIds,
  ) {}

  get size(): number {
    return this.marked.size;
  }

  has(id: string): boolean {
    const docId = this.index._idToShortId.get(id);
    return docId !== undefined && this.marked.marks[docId] === 1;
  }

  *keys(): SetIterator<string> {
    const { marks } = this.marked;
    for (let docId = 0; docId < marks.length; docId++) if (marks[docId]) yield this.index._documentIds.get(docId) as string;
  }
}

export interface ScoredAnswer {
  matches: TermMatches;
  /** Every live document the term matches in the whole index, when `within` was given. */
  everywhere?: DocIds;
}

/** One term's scores by the engine's short ids, as `scoreTerm` works them out. */
export interface ScoredShortIds {
  /** The processed term; null when it processes to nothing, and nothing is scored. */
  query: string | null;
  scored: ScoredTerm;
  /** Short id to its position among the scored documents, -1 for none. */
  positionOf: Int32Array;
  /** Short ids of every live document the term matches in the whole index, when `among` was given. */
  everywhere?: MarkedShortIds;
}

/** The engine's short id of a document id, if it holds the document. */
export function shortIdOf<T>(engine: MiniSearch<T>, id: string): number | undefined {
  return (engine as unknown as IndexInternals)._idToShortId.get(id);
}

/** The document id of one of the engine's short ids. */
export function documentIdOf<T>(engine: MiniSearch<T>, shortId: number): string {
  return (engine as unknown as IndexInternals)._documentIds.get(shortId) as string;
}

/** One past the largest short id the engine has given out: the length of an array by short id. */
export function shortIdBound<T>(engine: MiniSearch<T>): number {
  return (engine as unknown as IndexInternals)._nextId;
}

/**
 * What `engine.search(term, options)` answers for a single term, optionally only among `within`
 * (scores unchanged: a document's score for a term never depends on which others are scored).
 */
export function scoreTerm<T>(engine: MiniSearch<T>, options: SearchOptions, term: string, within?: DocIds): ScoredAnswer {
  const index = engine as unknown as IndexInternals;
  let among: Uint8Array | undefined;
  if (within) {
    among = new Uint8Array(index._nextId);
    for (const id of within.keys()) {
      const docId = index._idToShortId.get(id);
      if (docId !== undefined) among[docId] = 1;
    }
  }
  const { query, scored, positionOf, everywhere } = scoreShortIds(engine, options, term, among);
  const found = everywhere && new MarkedDocs(index, everywhere);
  if (query === null) return { matches: new Map(), everywhere: within ? new Set<string>() : undefined };
  return { matches: new ScoredMatches(scored, positionOf, index, query), everywhere: found };
}

/** `scoreTerm` by short ids: `among` marks the documents to score. */
export function scoreShortIds<T>(engine: MiniSearch<T>, options: SearchOptions, term: string, among?: Uint8Array): ScoredShortIds {
  const index = engine as unknown as IndexInternals;
  const settings = { ...index._options.searchOptions, ...options };
  const fields = settings.fields ?? index._options.fields;
  const processed = (settings.processTerm ?? index._options.processTerm)(term);
  if (typeof processed !== "string" || processed === "") {
    if (processed) throw new Error("a search term must process to one term");
    return { query: null, scored: new ScoredTerm(fields, 0), positionOf: new Int32Array(0), everywhere: among ? new MarkedShortIds(index._nextId) : undefined };
  }
  const query = processed;
  const boosts = fields.map((field) => getOwnProperty(settings.boost ?? {}, field) || 1);
  // A field the index does not know has no postings, as the engine finds.
  const fieldIds = fields.map((field) => index._fieldIds[field] as number);
  const weights = { ...DEFAULT_WEIGHTS, ...settings.weights };
  const { k, b, d } = settings.bm25 ?? DEFAULT_BM25;
  const totalCount = index._documentCount;

  // Every derived term in the order the engine scores them: the term itself, longer terms it
  // begins, then terms within the edit distance that it does not begin. The terms it begins are
  // read from the kept list and their flat postings, without a copy per keystroke.
  const exact = index._index.get(query);
  let fuzzyMatches: Map<string, [TermData, number]> | undefined;
  if (settings.fuzzy) {
    if (typeof settings.fuzzy === "function") throw new Error("fuzzy as a function is not supported here");
    const fuzzy = settings.fuzzy === true ? 0.2 : settings.fuzzy;
    const maxDistance = fuzzy < 1 ? Math.min(settings.maxFuzzy ?? 6, Math.round(query.length * fuzzy)) : fuzzy;
    if (maxDistance) fuzzyMatches = termsWithin(index._index, query, maxDistance);
  }
  const begun = settings.prefix === true ? termListsOf(index).begun(query) : NO_TERMS;
  const exactAt = exact ? begun.terms.indexOf(query) : -1;
  // Within the distance but not begun by the query: the terms it begins are met among the kept ones.
  const longer: [term: string, data: TermData, distance: number][] = [];
  for (const [derivedTerm, [data, distance]] of fuzzyMatches ?? []) {
    if (distance && !(settings.prefix === true && derivedTerm.startsWith(query))) longer.push([derivedTerm, data, distance]);
  }
  // Term indexes: the exact term first, then the kept ones but it, then the rest.
  const first = exact ? 1 : 0;
  const beyond = first + begun.terms.length - (exactAt === -1 ? 0 : 1);
  const keptOf = (termIndex: number) => (termIndex < first ? exactAt : termIndex - first + (exactAt !== -1 && termIndex - first >= exactAt ? 1 : 0));
  const termOf = (termIndex: number) => (termIndex < first ? query : termIndex < beyond ? begun.terms[keptOf(termIndex)]! : longer[termIndex - beyond]![0]);
  const dataOf = (termIndex: number) => (termIndex < first ? exact! : termIndex < beyond ? begun.data[keptOf(termIndex)]! : longer[termIndex - beyond]![1]);
  const weightOf = (termIndex: number) => {
    if (termIndex < first) return 1;
    const length = termOf(termIndex).length;
    if (termIndex < beyond) return (weights.prefix * length) / (length + 0.3 * (length - query.length));
    return (weights.fuzzy * length) / (length + longer[termIndex - beyond]![2]);
  };
  const derivedCount = beyond + longer.length;

  const flat = fieldIds.map((fieldId) => begun.postingsOf(fieldId));
  // Enough room for every posting met: all the kept terms', and the maps' of the others.
  let postings = 0;
  for (const { start } of flat) postings += start[start.length - 1]! - start[0]!;
  const unkept = [...(exact && exactAt === -1 ? [exact] : []), ...longer.map(([, data]) => data)];
  for (const data of unkept) for (const fieldId of fieldIds) postings += data.get(fieldId)?.size ?? 0;
  const scored = new ScoredTerm(fields, postings, termOf);
  const positionOf = new Int32Array(index._nextId).fill(-1);
  const everywhere = among ? new MarkedShortIds(index._nextId) : undefined;
  const facts = factsOf(index);

  /** Scores one posting, unless `among` leaves its document out. */
  const scorePosting = (termIndex: number, termWeight: number, field: number, docId: number, termFreq: number, invDocFreq: number, fieldBoost: number, avgFieldLength: number, lengths: Float64Array) => {
    let docBoost = 1;
    if (everywhere) {
      everywhere.mark(docId);
      docBoost = among![docId]!;
      if (!docBoost) return;
    }
    const fieldLength = lengths[docId]!;
    // BM25+ exactly as the engine writes it, so sums come out the same to the last bit.
    const rawScore = invDocFreq * (d + (termFreq * (k + 1)) / (termFreq + k * (1 - b + (b * fieldLength) / avgFieldLength)));
    const weightedScore = termWeight * 1 * fieldBoost * docBoost * rawScore;
    let at = positionOf[docId]!;
    const firstMet = at === -1;
    if (firstMet) positionOf[docId] = at = scored.addDoc(docId);
    scored.add(at, termIndex, field, weightedScore, firstMet);
  };
  const inverseFrequency = (matchingCount: number) => Math.log(1 + (totalCount - matchingCount + 0.5) / (matchingCount + 0.5));

  /** Scores one derived term in every field; `at` is its place among the kept terms, -1 for one not kept. */
  const scoreDerived = (termIndex: number, at: number) => {
    let termWeight: number | undefined;
    for (let field = 0; field < fields.length; field++) {
      const fieldId = fieldIds[field]!;
      const kept = at === -1 ? undefined : flat[field]!;
      // The engine keeps no empty postings.
      if (kept && kept.start[at] === kept.start[at + 1]) continue;
      termWeight ??= weightOf(termIndex);
      const avgFieldLength = index._avgFieldLength[fieldId]!;
      const fieldBoost = boosts[field]!;
      const lengths = facts.lengths[fieldId]!;
      if (kept) {
        const { docs, freqs } = kept;
        const [from, to] = [kept.start[at]!, kept.start[at + 1]!];
        let live = true;
        for (let posting = from; posting < to && live; posting++) live = facts.live[docs[posting]!] === 1;
        // All of them live, the copy is the engine's postings as they stand. Else it may list gone
        // documents the engine has dropped since: those it still holds count, as it meets them.
        const held = live ? undefined : dataOf(termIndex).get(fieldId);
        if (!live && !held) continue;
        let matchingCount = held ? held.size : to - from;
        let invDocFreq = inverseFrequency(matchingCount);
        for (let posting = from; posting < to; posting++) {
          const docId = docs[posting]!;
          if (held && facts.live[docId] !== 1) {
            if (!held.has(docId)) continue;
            index.removeTerm(fieldId, docId, termOf(termIndex));
            invDocFreq = inverseFrequency(--matchingCount);
            continue;
          }
          scorePosting(termIndex, termWeight, field, docId, freqs[posting]!, invDocFreq, fieldBoost, avgFieldLength, lengths);
        }
        continue;
      }
      const frequencies = dataOf(termIndex).get(fieldId);
      if (frequencies == null) continue;
      let matchingCount = frequencies.size;
      let invDocFreq = inverseFrequency(matchingCount);
      for (const [docId, termFreq] of frequencies) {
        if (facts.live[docId] !== 1) {
          index.removeTerm(fieldId, docId, termOf(termIndex));
          invDocFreq = inverseFrequency(--matchingCount);
          continue;
        }
        scorePosting(termIndex, termWeight, field, docId, termFreq, invDocFreq, fieldBoost, avgFieldLength, lengths);
      }
    }
  };

  if (exact) scoreDerived(0, exactAt);
  for (let at = 0, termIndex = first; at < begun.terms.length; at++) if (at !== exactAt) scoreDerived(termIndex++, at);
  for (let termIndex = beyond; termIndex < derivedCount; termIndex++) scoreDerived(termIndex, -1);

  return { query, scored, positionOf, everywhere };
}

/** A scored term as a part of a query, by short ids below `bound`. */
export function termPart({ query, scored, positionOf, everywhere }: ScoredShortIds, bound: number): PartAnswer {
  const ids = scored.docs.subarray(0, scored.count);
  const member = new Uint8Array(bound);
  const scores = new Float64Array(bound);
  const terms = new Uint32Array(bound);
  for (let at = 0; at < scored.count; at++) {
    const shortId = scored.docs[at]!;
    member[shortId] = 1;
    scores[shortId] = scored.scores[at]!;
    terms[shortId] = 1;
  }
  const whole = everywhere ?? { marks: member, size: ids.length };
  const queryTerms = query === null ? [] : [query];
  return {
    ids,
    member,
    scores,
    termList: queryTerms,
    terms,
    everywhere: () => whole,
    // Highest score first, equal scores in the order met, as the engine sorts its results.
    before: (a, b) => scores[b]! - scores[a]! || positionOf[a]! - positionOf[b]!,
    matchOf: (shortId) => new ScoredMatch(scores[shortId]!, queryTerms, scored, positionOf[shortId]!),
  };
}
