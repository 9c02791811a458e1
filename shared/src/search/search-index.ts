import MiniSearch, { type Options, type SearchOptions } from "minisearch";
import type { WorkspaceItem } from "../schemas/workspace-item";
import { searchDocMaker, searchWordTokens, sameIndexedFields, urlFieldTokens, type SearchDoc } from "./search-doc";
import { parseSearchQuery, type ParsedSearchQuery } from "./search-query";
import { ShardedMap } from "./sharded-map";
import { documentIdOf, scoreShortIds, shortIdBound, termPart } from "./term-scorer";
import { bothAnswered, eitherAnswered, termsMatched, type PartAnswer } from "./term-matches";

export const SEARCH_RESULT_LIMIT = 50;

export interface SearchHit extends Omit<SearchDoc, "urlTokens"> {
  score: number;
  /** Field name to the indexed terms that matched in it. */
  match: Record<string, string[]>;
  /** The query terms that matched, for highlighting. */
  queryTerms: string[];
}

export interface SearchIndex {
  /** Number of indexed documents. */
  size(): number;
  /** Brings the index in line with the workspace's items, touching only documents that changed. */
  sync(items: Iterable<WorkspaceItem>): void;
  /**
   * Starts bringing the index in line with `items` a part at a time (`build`): a large workspace's
   * index takes seconds to make, which the page cannot give at once. Until it is done, searches answer
   * from what is indexed so far.
   */
  begin(items: ReadonlyMap<string, WorkspaceItem>): void;
  /**
   * Indexes what a begun build or a bounded update left, until `enough()` says so (at least one item
   * each time); true once nothing is left.
   */
  build(enough: () => boolean): boolean;
  /** Whether a begun build or a bounded update has items left. */
  building(): boolean;
  /**
   * The same for a workspace of which only the `changed` items differ from the last sync or update
   * (changed, added or gone): their documents, and those below a changed collection or folder, are
   * made again, and no other. With `enough`, it stops when that says so and leaves the rest to
   * `build`: below a renamed folder of thousands of requests, each one is indexed again. Anything
   * still to be indexed is read from `items` from then on.
   */
  update(items: ReadonlyMap<string, WorkspaceItem>, changed: Iterable<string>, enough?: () => boolean): void;
  search(query: string, limit?: number): SearchHit[];
}

/**
 * The ids whose record differs between two item maps, added and gone ones too: the engine replaces a
 * record when it changes. Each map is a copy of the engine's, so their keys come in the same order
 * but for what was added at the end or taken out: the two are walked side by side, and an id is
 * looked up in the other map only where the orders part (a lookup among 100,000 long ids costs many
 * times a step of the walk).
 */
export function changedRecords(before: ReadonlyMap<string, WorkspaceItem>, after: ReadonlyMap<string, WorkspaceItem>): string[] {
  const changed: string[] = [];
  const earlier = before.entries();
  let next = earlier.next();
  let inStep = true;
  for (const [id, item] of after) {
    if (inStep) {
      while (!next.done && next.value[0] !== id && !after.has(next.value[0])) {
        changed.push(next.value[0]);
        next = earlier.next();
      }
      if (next.done) {
        // Every earlier id has been met in order or is gone, so this one is new.
        changed.push(id);
        continue;
      }
      if (next.value[0] === id) {
        if (next.value[1] !== item) changed.push(id);
        next = earlier.next();
        continue;
      }
      inStep = false;
    }
    if (before.get(id) !== item) changed.push(id);
  }
  // The ids not yet walked past: those the later map lacks are gone.
  for (; !next.done; next = earlier.next()) if (!after.has(next.value[0])) changed.push(next.value[0]);
  return changed;
}

const TEXT_FIELDS = ["name", "collectionName", "folderPath", "method", "urlTokens"];

function tokenizeField(text: string, field?: string): string[] {
  if (field === "url") return urlFieldTokens(text);
  if (field === "urlTokens") return text.split(" ").filter((token) => token !== "");
  return searchWordTokens(text);
}

export const SEARCH_INDEX_OPTIONS: Options<SearchDoc> = {
  idField: "id",
  fields: ["name", "collectionName", "folderPath", "method", "url", "urlTokens"],
  tokenize: tokenizeField,
  processTerm: (term) => term.toLowerCase(),
  searchOptions: {
    boost: { name: 3, url: 2, collectionName: 1.5 },
    fuzzy: 0.2,
    maxFuzzy: 6,
    prefix: true,
    weights: { fuzzy: 0.45, prefix: 0.375 },
    bm25: { k: 1.2, b: 0.7, d: 0.5 },
  },
};

/** The word whole as the start of the URL itself, so "api.example.com/us" finds that address; never fuzzy. */
const URL_START: SearchOptions = { fields: ["url"], tokenize: (text) => [text], fuzzy: false, prefix: true };
/** One of the word's own tokens in the names, the place or the URL's pieces. */
const TEXT_TOKEN: SearchOptions = { fields: TEXT_FIELDS, tokenize: (text) => [text], fuzzy: 0.2, prefix: true };

/**
 * Answers kept between keystrokes, the least recently used dropped first; all are dropped whenever
 * the index changes, since every score depends on it all. A keystroke uses about three, and the parts
 * before the one being typed are used again by each, so they stay; a few keystrokes' worth is enough
 * for a backspace, and more would keep megabytes of letters long since typed over.
 */
const CACHED_ANSWERS = 16;

/**
 * The filter as a test of documents. The filter-only path asks it of every document, and all the
 * documents of a collection share its name: the name is lower-cased and tried once a search.
 */
function filterOf(filter: ParsedSearchQuery): (doc: Pick<SearchDoc, "method" | "collectionName">) => boolean {
  const byCollection = new Map<string, boolean>();
  return (doc) => {
    if (filter.methods.length > 0 && !filter.methods.includes(doc.method)) return false;
    if (filter.collections.length === 0) return true;
    let passes = byCollection.get(doc.collectionName);
    if (passes === undefined) {
      const collection = doc.collectionName.toLowerCase();
      byCollection.set(doc.collectionName, (passes = filter.collections.some((start) => collection.startsWith(start))));
    }
    return passes;
  };
}

const byName = new Intl.Collator(undefined, { sensitivity: "base" });
const compareDocs = (a: SearchDoc, b: SearchDoc) => byName.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/**
 * The first `limit` items offered, in `compare`'s order, equal ones in the order offered, as a
 * stable sort would leave them. Only a running list of that many is kept in order, so thousands of
 * items cost about one comparison each rather than a full sort.
 */
class FirstInOrder<T> {
  readonly items: T[] = [];

  constructor(
    private readonly compare: (a: T, b: T) => number,
    private readonly limit: number,
  ) {}

  /** Once the list is full, the item an offer must come before to be kept. */
  get bar(): T | undefined {
    return this.items.length === this.limit ? this.items[this.limit - 1] : undefined;
  }

  offer(item: T): void {
    if (this.limit <= 0) return;
    const bar = this.bar;
    if (bar !== undefined && this.compare(item, bar) >= 0) return;
    let low = 0;
    let high = this.items.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.compare(this.items[middle]!, item) <= 0) low = middle + 1;
      else high = middle;
    }
    this.items.splice(low, 0, item);
    if (this.items.length > this.limit) this.items.pop();
  }
}

function hitOf(doc: SearchDoc, score: number, match: Record<string, string[]>, queryTerms: string[]): SearchHit {
  const { urlTokens: _urlTokens, ...shown } = doc;
  return { ...shown, score, match, queryTerms };
}

/** MiniSearch reports matches term to fields; a hit shows them field to terms. */
function matchByField(match: Record<string, string[]>): Record<string, string[]> {
  const byField: Record<string, string[]> = {};
  for (const [term, fields] of Object.entries(match)) {
    for (const field of fields) (byField[field] ??= []).push(term);
  }
  return byField;
}

/** Each item's parent and each parent's children, kept in step one item at a time. */
class ParentLinks {
  private readonly parentOf = new ShardedMap<string | null>();
  private readonly children = new Map<string, Set<string>>();

  clear(): void {
    this.parentOf.clear();
    this.children.clear();
  }

  /** Takes the item's place as it now stands; a gone item leaves its parent. */
  follow(id: string, item: WorkspaceItem | undefined): void {
    const parentId = item?.parentId;
    const before = this.parentOf.get(id);
    if (before === parentId) return;
    if (before != null) this.children.get(before)?.delete(id);
    if (parentId === undefined) {
      this.parentOf.delete(id);
      return;
    }
    this.parentOf.set(id, parentId);
    if (parentId === null) return;
    let siblings = this.children.get(parentId);
    if (!siblings) this.children.set(parentId, (siblings = new Set()));
    siblings.add(id);
  }

  childrenOf(id: string): Iterable<string> {
    return this.children.get(id) ?? [];
  }
}

export function createSearchIndex(): SearchIndex {
  const engine = new MiniSearch<SearchDoc>(SEARCH_INDEX_OPTIONS);
  const docs = new ShardedMap<SearchDoc>();
  // Typing changes only the end of a query, so what comes before it is answered from here.
  const answers = new Map<string, PartAnswer>();

  const cached = (key: string, answer: () => PartAnswer): PartAnswer => {
    let found = answers.get(key);
    if (found) answers.delete(key);
    else {
      found = answer();
      if (answers.size >= CACHED_ANSWERS) answers.delete(answers.keys().next().value!);
    }
    answers.set(key, found);
    return found;
  };

  /**
   * The term's matches, among `within` when given: a document's score for a term does not depend on
   * which other documents are scored, so leaving out those that cannot be in the result changes no
   * score. The whole index's matches are still counted, to combine parts in the order whole answers would.
   */
  const termAnswer = (options: SearchOptions, term: string, within?: PartAnswer): PartAnswer => {
    const bound = shortIdBound(engine);
    if (!within) return cached(`${options === URL_START ? "url" : "text"}\u0000${term.toLowerCase()}`, () => termPart(scoreShortIds(engine, options, term), bound));
    return termPart(scoreShortIds(engine, options, term, within.member), bound);
  };

  /**
   * Documents that match every one of `parts`, each part searched only among the documents that
   * matched the parts before it, the first among `within` (which `scope` names in the kept answers).
   * The answer for each run of first parts is kept, so a keystroke searches only the part being
   * typed, and the first letter of a new part, which begins nearly every indexed term, is scored only
   * where the whole can still match.
   */
  const allMatching = (
    parts: readonly string[],
    answerPart: (index: number, within: PartAnswer | undefined) => PartAnswer,
    scope: string,
    within?: PartAnswer,
  ): PartAnswer => {
    let found: PartAnswer | undefined;
    for (let index = 0; index < parts.length; index++) {
      const before = found;
      found = cached(`${scope}\u0001${parts.slice(0, index + 1).join("\u0001").toLowerCase()}`, () =>
        before ? bothAnswered(before, answerPart(index, before)) : answerPart(index, within),
      );
    }
    return found!;
  };

  /** Either alternative of a word; all of its tokens must match for the second. */
  const wordAnswer = (word: string, scope: string, within?: PartAnswer): PartAnswer => {
    const tokens = searchWordTokens(word);
    const allTokens = allMatching(tokens, (index, among) => termAnswer(TEXT_TOKEN, tokens[index]!, among), `${scope}\u0002`, within);
    return eitherAnswered(termAnswer(URL_START, word, within), allTokens);
  };

  const allWords = (words: readonly string[]): PartAnswer =>
    allMatching(words, (index, among) => wordAnswer(words[index]!, words.slice(0, index).join("\u0001").toLowerCase(), among), "");

  /** Puts the document in, in place of the one indexed; true when the index changed. */
  const put = (id: string, doc: SearchDoc | null): boolean => {
    const previous = docs.get(id);
    if (doc === null) {
      if (!previous) return false;
      engine.discard(id);
      docs.delete(id);
      return true;
    }
    if (!previous) engine.add(doc);
    else if (!sameIndexedFields(previous, doc)) engine.replace(doc);
    // Keeping the long-lived copy lets the fresh one die young, instead of leaving thousands of old
    // documents for a full collection in the middle of someone's typing.
    else return false;
    docs.set(id, doc);
    return true;
  };

  // The items the index follows, and each one's parent, deleted ones too: a container's change
  // reaches what lies below it without a walk over the whole workspace.
  let current: ReadonlyMap<string, WorkspaceItem> = new Map();
  const links = new ParentLinks();
  // What a begun build or a bounded update has still to index, in order, each id read from the
  // items as they stand when it is reached.
  const pending: Iterator<string>[] = [];

  /** Indexes the items `ids` gives until `enough()` says so; true once they are all done. */
  const indexEach = (ids: Iterator<string>, enough: () => boolean): boolean => {
    const docOf = searchDocMaker(current);
    let changed = false;
    let finished = false;
    do {
      const next = ids.next();
      if (next.done) finished = true;
      else {
        links.follow(next.value, current.get(next.value));
        changed = put(next.value, docOf(next.value)) || changed;
      }
    } while (!finished && !enough());
    if (changed) answers.clear();
    return finished;
  };

  const index: SearchIndex = {
    size: () => docs.size,

    begin(items) {
      current = items;
      links.clear();
      pending.length = 0;
      const gone: string[] = [];
      docs.forEach((_doc, id) => {
        if (!items.has(id)) gone.push(id);
      });
      if (gone.length > 0) {
        engine.discardAll(gone);
        for (const id of gone) docs.delete(id);
        answers.clear();
      }
      pending.push(items.keys());
    },

    build(enough) {
      while (pending.length > 0) {
        if (!indexEach(pending[0]!, enough)) return false;
        pending.shift();
        if (enough()) break;
      }
      return pending.length === 0;
    },

    building: () => pending.length > 0,

    sync(items) {
      const byId = new Map<string, WorkspaceItem>();
      for (const item of items) byId.set(item.id, item);
      index.begin(byId);
      index.build(() => false);
    },

    update(items, changed, enough = () => false) {
      current = items;
      const affected = new Set(changed);
      // A container's name, place or deletion reaches every document below it.
      for (const below = [...affected]; below.length > 0; ) {
        for (const child of links.childrenOf(below.pop()!)) {
          if (affected.has(child)) continue;
          affected.add(child);
          below.push(child);
        }
      }
      const ids = affected.values();
      if (!indexEach(ids, enough)) pending.push(ids);
    },

    search(query, limit = SEARCH_RESULT_LIMIT) {
      const parsed = parseSearchQuery(query);
      const filtered = parsed.methods.length > 0 || parsed.collections.length > 0;
      const passes = filterOf(parsed);
      const words = parsed.text === "" ? [] : parsed.text.split(" ").filter((word) => searchWordTokens(word).length > 0);
      if (words.length === 0) {
        if (!filtered) return [];
        const first = new FirstInOrder(compareDocs, limit);
        docs.forEach((doc) => {
          if (passes(doc)) first.offer(doc);
        });
        return first.items.map((doc) => hitOf(doc, 0, {}, []));
      }
      const found = allWords(words);
      // Ranked as one query over all the words would rank: each score times the query terms matched,
      // equal ones in the order the engine's answers list them. A first letter matches thousands;
      // those that cannot make the list are passed over unread.
      const final = new Float64Array(found.scores.length);
      for (const shortId of found.ids) final[shortId] = found.scores[shortId]! * termsMatched(found, shortId);
      const ranked = new FirstInOrder<number>((a, b) => final[b]! - final[a]! || found.before(a, b), limit);
      for (const shortId of found.ids) {
        const bar = ranked.bar;
        if (bar !== undefined && (final[shortId]! < final[bar]! || (final[shortId] === final[bar] && found.before(shortId, bar) > 0))) continue;
        const doc = docs.get(documentIdOf(engine, shortId));
        if (doc && passes(doc)) ranked.offer(shortId);
      }
      return ranked.items.map((shortId) => {
        const matched = found.matchOf(shortId);
        return hitOf(docs.get(documentIdOf(engine, shortId))!, final[shortId]!, matchByField(matched.match), [...matched.queryTerms]);
      });
    },
  };
  return index;
}
