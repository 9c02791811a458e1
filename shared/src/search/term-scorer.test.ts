import MiniSearch, { type SearchOptions, type SearchResult } from "minisearch";
import { describe, expect, it, vi } from "vitest";
import { randomWorkspace, seededRandom } from "../import/testing/random-tree";
import { buildSearchDocs, urlTokensText, type SearchDoc } from "./search-doc";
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

  it("takes a discarded document out of the answers without reading every document id again", () => {
    const [mine, theirs] = twinEngines();
    scoreTerm(mine, TEXT, "o");
    const ids = (mine as unknown as { _documentIds: Map<number, unknown> })._documentIds;
    const reads = (["keys", "values", "entries", "forEach", Symbol.iterator] as const).map((read) => vi.spyOn(ids, read));
    const gone = theirs.search("o", TEXT)[0]!.id as string;
    for (const engine of [mine, theirs]) engine.discard(gone);

    const answer = listed(scoreTerm(mine, TEXT, "o").matches);

    for (const read of reads) expect(read).not.toHaveBeenCalled();
    expect(answer).toEqual(enginesList(theirs.search("o", TEXT)));
    expect(answer.map((match) => match.id)).not.toContain(gone);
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

describe("scoring one term after edits, against the engine's own search", () => {
  const NOUNS = ["orders", "order", "users", "refunds", "reports", "products", "payments", "pets"];
  const HOSTS = ["https://api.example.com", "https://api.example.net", "http://localhost:8080", "{{baseUrl}}", "api.example.com"];

  /** A request like thousands of others: the address whole is a term of its own, begun by a few common starts. */
  function requestDoc(random: (bound: number) => number, n: number, generation: number): SearchDoc {
    const noun = NOUNS[random(NOUNS.length)]!;
    const url = `${HOSTS[random(HOSTS.length)]}/v${random(3)}/${noun}/${random(2) ? ":id" : `${n}-${generation}`}`;
    return { id: `request-${n}`, kind: "request", name: `${["Get", "List", "Update"][random(3)]} ${noun} ${random(40)}`, method: "GET", url, urlTokens: urlTokensText(url), collectionName: `Shop ${random(3)}`, folderPath: noun };
  }

  /**
   * Two engines taking the same edits, one searched term by term here, the other by its own search,
   * in a schedule drawn from the seed: documents added, replaced (a new address, so terms are made
   * and left without postings), discarded, and the gone documents' postings vacuumed, between searches
   * of the starts of addresses and words, typed key by key as the palette does.
   */
  async function schedule(seed: number): Promise<string[]> {
    const random = seededRandom(seed);
    const [mine, theirs] = [0, 1].map(() => new MiniSearch<SearchDoc>({ ...SEARCH_INDEX_OPTIONS, autoVacuum: false })) as [MiniSearch<SearchDoc>, MiniSearch<SearchDoc>];
    const both = (edit: (engine: MiniSearch<SearchDoc>) => void) => [mine, theirs].forEach(edit);
    const held = new Set<number>();
    let next = 0;
    let generation = 0;
    const steps: string[] = [];
    const typed = ["https://api.example.com/v1/o", "http", "api.example.", "{{baseurl}}/v2/", "ord", "o", "p", "refunsd", "shop 1"];
    for (let step = 0; step < 40; step++) {
      const choice = random(10);
      if (choice < 3 || held.size < 50) {
        const docs = Array.from({ length: 1 + random(120) }, () => requestDoc(random, next++, generation));
        steps.push(`add ${docs.length}`);
        both((engine) => engine.addAll(docs));
        for (let n = next - docs.length; n < next; n++) held.add(n);
      } else if (choice < 6) {
        const chosen = [...held].filter(() => random(6) === 0);
        generation++;
        const docs = chosen.map((n) => requestDoc(random, n, generation));
        steps.push(`replace ${chosen.length}`);
        both((engine) => docs.forEach((doc) => engine.replace(doc)));
      } else if (choice < 8) {
        const chosen = [...held].filter(() => random(8) === 0);
        steps.push(`discard ${chosen.length}`);
        both((engine) => engine.discardAll(chosen.map((n) => `request-${n}`)));
        for (const n of chosen) held.delete(n);
      } else if (choice < 9) {
        steps.push("vacuum");
        await Promise.all([mine.vacuum(), theirs.vacuum()]);
      }
      const query = typed[random(typed.length)]!;
      const options = query.includes("/") || query.includes(".") || random(2) === 0 ? URL_START : TEXT;
      steps.push(`search ${JSON.stringify(query)} in ${options === URL_START ? "the url" : "the text fields"}`);
      for (let length = 1; length <= query.length; length++) {
        const term = query.slice(0, length);
        const theirAnswer = enginesList(theirs.search(term, options));
        expect(listed(scoreTerm(mine, options, term).matches), `seed ${seed}, after ${steps.join("; ")}: ${JSON.stringify(term)}`).toEqual(theirAnswer);
      }
    }
    return steps;
  }

  it.each([1, 2, 3, 4, 5, 6])("answers as the engine does at every key of a schedule drawn from seed %i", async (seed) => {
    const steps = await schedule(seed);
    expect(steps.some((step) => step === "vacuum")).toBe(true);
  });
});
