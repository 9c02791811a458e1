import MiniSearch, { type Query, type SearchResult } from "minisearch";
import type { WorkspaceItem } from "../schemas/workspace-item";
import { buildSearchDocs, searchWordTokens, sameIndexedFields, urlFieldTokens, type SearchDoc } from "./search-doc";
import { parseSearchQuery, type ParsedSearchQuery } from "./search-query";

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

function newMiniSearch(): MiniSearch<SearchDoc> {
  return new MiniSearch<SearchDoc>({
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
  });
}

/**
 * A word matches either as the start of the URL itself (so "api.example.com/us" finds that address
 * whole, without fuzziness), or through its own words in the names, the place and the URL's pieces.
 */
function wordQuery(word: string): Query {
  return {
    combineWith: "OR",
    queries: [
      { queries: [word], fields: ["url"], tokenize: (text) => [text], fuzzy: false, prefix: true },
      { queries: [word], fields: TEXT_FIELDS, tokenize: searchWordTokens, combineWith: "AND", fuzzy: 0.2, prefix: true },
    ],
  };
}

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
function matchByField(result: SearchResult): Record<string, string[]> {
  const byField: Record<string, string[]> = {};
  for (const [term, fields] of Object.entries(result.match)) {
    for (const field of fields) (byField[field] ??= []).push(term);
  }
  return byField;
}

export function createSearchIndex(): SearchIndex {
  const engine = newMiniSearch();
  let docs = new Map<string, SearchDoc>();

  return {
    size: () => docs.size,

    sync(items) {
      const next = buildSearchDocs(items);
      const gone = [...docs.keys()].filter((id) => !next.has(id));
      if (gone.length > 0) engine.discardAll(gone);
      for (const [id, doc] of next) {
        const previous = docs.get(id);
        if (!previous) engine.add(doc);
        else if (!sameIndexedFields(previous, doc)) engine.replace(doc);
      }
      docs = next;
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
      const hits: SearchHit[] = [];
      for (const result of engine.search({ combineWith: "AND", queries: words.map(wordQuery) })) {
        if (hits.length >= limit) break;
        const doc = docs.get(result.id as string);
        if (doc && passesFilter(parsed, doc)) hits.push(hitOf(doc, result.score, matchByField(result), result.queryTerms));
      }
      return hits;
    },
  };
}
