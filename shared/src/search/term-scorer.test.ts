import MiniSearch, { type SearchOptions, type SearchResult } from "minisearch";
import { describe, expect, it } from "vitest";
import { randomWorkspace } from "../import/testing/random-tree";
import { buildSearchDocs, type SearchDoc } from "./search-doc";
import { SEARCH_INDEX_OPTIONS } from "./search-index";
import type { TermMatches } from "./term-matches";
import { scoreTerm } from "./term-scorer";

const TEXT: SearchOptions = { fields: ["name", "collectionName", "folderPath", "method", "urlTokens"], tokenize: (text) => [text], fuzzy: 0.2, prefix: true };
const URL_START: SearchOptions = { fields: ["url"], tokenize: (text) => [text], fuzzy: false, prefix: true };

/**
 * Two engines holding the same documents after the same edits: some replaced and some discarded,
 * which leaves postings of documents that are gone for the next search to meet and drop.
 */
function twinEngines(): [MiniSearch<SearchDoc>, MiniSearch<SearchDoc>] {
  const docs = [1, 2, 3, 4, 5, 6, 7, 8].flatMap((seed) => [...buildSearchDocs(randomWorkspace(seed).items).values()]);
  return [0, 1].map(() => {
    const engine = new MiniSearch<SearchDoc>(SEARCH_INDEX_OPTIONS);
    engine.addAll(docs);
    docs.slice(0, 6).forEach((doc, n) => engine.replace({ ...doc, name: `${doc.name} orders ${n}`, folderPath: "orders", urlTokens: `${doc.urlTokens} pets` }));
    // Later ones too, so that gone documents' postings come after live ones.
    const later = docs.slice(9).filter((doc) => /orders/i.test(doc.name)).slice(-3);
    engine.discardAll([...docs.slice(6, 9), ...later].map((doc) => doc.id));
    return engine;
  }) as [MiniSearch<SearchDoc>, MiniSearch<SearchDoc>];
}

const listed = (matches: TermMatches) => [...matches].map(([id, { score, queryTerms, match }]) => ({ id, score, queryTerms, match }));
const enginesList = (results: SearchResult[]) => results.map(({ id, score, queryTerms, match }) => ({ id, score, queryTerms, match }));

describe("scoring one term", () => {
  it.each([
    ["a term and the longer terms it begins", TEXT, "ord"],
    ["a first letter that begins most terms", TEXT, "o"],
    ["a misspelt term, matched by edit distance", TEXT, "ordres"],
    ["a term that begins a near miss", TEXT, "pet"],
    ["a term written in capitals", TEXT, "ZOË"],
    ["a term no document holds", TEXT, "qqqq"],
    ["the start of an address", URL_START, "https://api.example.com/"],
  ])("answers %s as the engine's own search does, to the last bit", (_title, options, term) => {
    const [mine, theirs] = twinEngines();
    // Twice: the first search drops the postings of documents that are gone, on both engines alike.
    for (let round = 0; round < 2; round++) {
      expect(listed(scoreTerm(mine, options, term).matches)).toEqual(enginesList(theirs.search(term, options)));
    }
  });

  it("answers as the engine does after documents are added, replaced and discarded between searches", () => {
    const [mine, theirs] = twinEngines();
    const docs = [10, 11, 12].flatMap((seed) => [...buildSearchDocs(randomWorkspace(seed).items).values()]);
    expect(docs.length).toBeGreaterThan(8);
    for (const term of ["o", "ord"]) expect(listed(scoreTerm(mine, TEXT, term).matches)).toEqual(enginesList(theirs.search(term, TEXT)));
    const edits: ((engine: MiniSearch<SearchDoc>) => void)[] = [
      (engine) => engine.addAll(docs),
      (engine) => docs.slice(0, 4).forEach((doc, n) => engine.replace({ ...doc, name: `orders again ${n}`, folderPath: "ordering" })),
      (engine) => engine.discardAll(docs.slice(4, 8).map((doc) => doc.id)),
    ];
    for (const edit of edits) {
      edit(mine);
      edit(theirs);
      for (const term of ["o", "orders", "a", "api"]) expect(listed(scoreTerm(mine, TEXT, term).matches)).toEqual(enginesList(theirs.search(term, TEXT)));
    }
  });

  it("scores only the documents it is given, and counts every document the term matches", () => {
    const [mine, theirs] = twinEngines();
    const everywhere = new Set<string>();
    const all = theirs.search("ord", TEXT).map((result) => result.id as string);
    const within = new Set(all.filter((_, n) => n % 3 === 0));
    const expected = theirs.search("ord", { ...TEXT, boostDocument: (id) => (everywhere.add(id as string), within.has(id as string) ? 1 : 0) });

    const answer = scoreTerm(mine, TEXT, "ord", within);

    expect(listed(answer.matches)).toEqual(enginesList(expected));
    expect(answer.everywhere!.size).toBe(everywhere.size);
    expect(new Set(answer.everywhere!.keys())).toEqual(everywhere);
    expect(all.every((id) => answer.everywhere!.has(id))).toBe(true);
    expect(answer.everywhere!.has("no such document")).toBe(false);
    const kept = [...within][0]!;
    expect(answer.matches.has(kept)).toBe(true);
    expect(answer.matches.get(kept)).toMatchObject({ score: expected.find((result) => result.id === kept)!.score });
    expect(answer.matches.has(all.find((id) => !within.has(id))!)).toBe(false);
  });
});
