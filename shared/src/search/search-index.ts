import MiniSearch, { type Options, type SearchOptions } from "minisearch";
import type { WorkspaceItem } from "../schemas/workspace-item";
import { buildSearchDocs, searchWordTokens, sameIndexedFields, urlFieldTokens, type SearchDoc } from "./search-doc";
import { parseSearchQuery, type ParsedSearchQuery } from "./search-query";
import { bothMatched, eitherMatched, matchesOf, type TermMatches } from "./term-matches";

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
  search(query: string, limit?: number): SearchHit[];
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

/** Answers kept per term between keystrokes; dropped whenever the index changes, since every score depends on it all. */
const CACHED_TERMS = 32;

function passesFilter(filter: ParsedSearchQuery, doc: Pick<SearchDoc, "method" | "collectionName">): boolean {
  const methodOk = filter.methods.length === 0 || filter.methods.includes(doc.method);
  const collection = doc.collectionName.toLowerCase();
  const collectionOk = filter.collections.length === 0 || filter.collections.some((start) => collection.startsWith(start));
  return methodOk && collectionOk;
}

const byName = new Intl.Collator(undefined, { sensitivity: "base" });
const compareDocs = (a: SearchDoc, b: SearchDoc) => byName.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/**
 * The first `limit` documents in name order. Only a running list of that many is kept in order, so a
 * filter that thousands of documents pass costs about one comparison each rather than a full sort.
 */
function firstByName(docs: Iterable<SearchDoc>, limit: number): SearchDoc[] {
  const first: SearchDoc[] = [];
  if (limit <= 0) return first;
  for (const doc of docs) {
    if (first.length === limit && compareDocs(doc, first[limit - 1]!) >= 0) continue;
    let low = 0;
    let high = first.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (compareDocs(first[middle]!, doc) <= 0) low = middle + 1;
      else high = middle;
    }
    first.splice(low, 0, doc);
    if (first.length > limit) first.pop();
  }
  return first;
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

export function createSearchIndex(): SearchIndex {
  const engine = new MiniSearch<SearchDoc>(SEARCH_INDEX_OPTIONS);
  let docs = new Map<string, SearchDoc>();
  // Typing changes only the last term of a query, so the others are answered from here.
  const answers = new Map<string, TermMatches>();

  const termMatches = (options: SearchOptions, term: string): TermMatches => {
    const key = `${options === URL_START ? "url" : "text"}\u0000${term.toLowerCase()}`;
    let matches = answers.get(key);
    if (!matches) {
      if (answers.size >= CACHED_TERMS) answers.clear();
      matches = matchesOf(engine.search(term, options));
      answers.set(key, matches);
    }
    return matches;
  };

  /** Either alternative of a word; all of its tokens must match for the second. */
  const wordMatches = (word: string): TermMatches => {
    const tokens = searchWordTokens(word).map((token) => termMatches(TEXT_TOKEN, token));
    return eitherMatched(termMatches(URL_START, word), tokens.reduce(bothMatched));
  };

  return {
    size: () => docs.size,

    sync(items) {
      const next = buildSearchDocs(items);
      const gone = [...docs.keys()].filter((id) => !next.has(id));
      let changed = gone.length > 0;
      if (changed) engine.discardAll(gone);
      for (const [id, doc] of next) {
        const previous = docs.get(id);
        if (!previous) engine.add(doc);
        else if (!sameIndexedFields(previous, doc)) engine.replace(doc);
        else continue;
        changed = true;
      }
      docs = next;
      if (changed) answers.clear();
    },

    search(query, limit = SEARCH_RESULT_LIMIT) {
      const parsed = parseSearchQuery(query);
      const filtered = parsed.methods.length > 0 || parsed.collections.length > 0;
      const words = parsed.text === "" ? [] : parsed.text.split(" ").filter((word) => searchWordTokens(word).length > 0);
      if (words.length === 0) {
        if (!filtered) return [];
        const passing = [...docs.values()].filter((doc) => passesFilter(parsed, doc));
        return firstByName(passing, limit).map((doc) => hitOf(doc, 0, {}, []));
      }
      const found = words.map(wordMatches).reduce(bothMatched);
      // Ranked as one query over all the words would rank: each score times the query terms matched.
      const ranked = [...found].map(([id, matched]) => ({ id, matched, score: matched.score * matched.queryTerms.length }));
      ranked.sort((a, b) => b.score - a.score);
      const hits: SearchHit[] = [];
      for (const { id, matched, score } of ranked) {
        if (hits.length >= limit) break;
        const doc = docs.get(id);
        if (doc && passesFilter(parsed, doc)) hits.push(hitOf(doc, score, matchByField(matched.match), matched.queryTerms));
      }
      return hits;
    },
  };
}
