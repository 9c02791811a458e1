import MiniSearch, { type SearchOptions } from "minisearch";
import { describe, expect, it, vi } from "vitest";
import { randomWorkspace } from "../import/testing/random-tree";
import { buildSearchDocs, urlTokensText, type SearchDoc } from "./search-doc";
import { SEARCH_INDEX_OPTIONS } from "./search-index";
import { scoreTerm } from "./term-scorer";
import { termsWithin, type RadixNode, type TermData, type TermTreeInternals } from "./term-tree";

const URL_START: SearchOptions = { fields: ["url"], tokenize: (text) => [text], fuzzy: false, prefix: true };
const TEXT: SearchOptions = { fields: ["name", "collectionName", "folderPath", "method", "urlTokens"], tokenize: (text) => [text], fuzzy: 0.2, prefix: true };

const treeOf = (engine: MiniSearch<SearchDoc>) => (engine as unknown as { _index: TermTreeInternals })._index;

function request(n: number, url: string, folderPath = "orders"): SearchDoc {
  return { id: `request-${n}`, kind: "request", name: `Get orders ${n}`, method: "GET", url, urlTokens: urlTokensText(url), collectionName: "Shop", folderPath };
}

/** Hundreds of requests, each with an address of its own under a few common starts. */
function addressBook(): MiniSearch<SearchDoc> {
  const engine = new MiniSearch<SearchDoc>(SEARCH_INDEX_OPTIONS);
  engine.addAll(Array.from({ length: 400 }, (_, n) => request(n, `${["https://api.example.com", "http://localhost:8080"][n % 2]}/v${n % 3}/orders/${n}`)));
  return engine;
}

/** Counts what reads the term's own maps: its fields' postings, and each field's documents. */
function watchMaps(data: TermData): { reads: number } {
  const watch = { reads: 0 };
  const get = data.get.bind(data);
  data.get = (fieldId) => {
    watch.reads++;
    return get(fieldId);
  };
  for (const frequencies of data.values()) {
    const entries = frequencies.entries.bind(frequencies);
    frequencies[Symbol.iterator] = () => {
      watch.reads++;
      return entries();
    };
  }
  return watch;
}

describe("terms within an edit distance", () => {
  it("are the engine's, in its order, with their distances", () => {
    const engine = new MiniSearch<SearchDoc>(SEARCH_INDEX_OPTIONS);
    engine.addAll([1, 2, 3, 4].flatMap((seed) => [...buildSearchDocs(randomWorkspace(seed).items).values()]));
    const tree = treeOf(engine) as TermTreeInternals & { fuzzyGet(term: string, distance: number): Map<string, [TermData, number]> };
    for (const [query, distance] of [["orders", 1], ["ordres", 2], ["https", 1], ["zo", 1], ["ユーザ", 1], ["naive", 2], ["x", 0]] as const) {
      expect([...termsWithin(tree, query, distance)]).toEqual([...tree.fuzzyGet(query, distance)]);
    }
  });

  it("read nothing below the depth a match can reach", () => {
    const engine = new MiniSearch<SearchDoc>(SEARCH_INDEX_OPTIONS);
    engine.addAll([request(1, "https://api.example.com/orders"), request(2, "https://api.example.com/users"), request(3, "http")]);
    const tree = treeOf(engine);
    // "https" is one letter away from "http"; below "https:" nothing is.
    const below = tree.atPrefix("https://api.example.com/")._tree as RadixNode;
    below.keys = () => {
      throw new Error("read below the reachable depth");
    };
    expect([...termsWithin(tree, "http", 1).keys()]).toEqual(["http"]);
  });
});

describe("terms a prefix begins", () => {
  it("are walked in the engine's tree once for a prefix and the longer ones typed after it", () => {
    const engine = addressBook();
    const walks = vi.spyOn(treeOf(engine), "atPrefix");
    for (const typed of ["h", "ht", "htt", "http", "h"]) scoreTerm(engine, URL_START, typed);
    expect(walks).toHaveBeenCalledTimes(1);
  });

  it("stay kept for a first letter however many longer prefixes are typed after it", () => {
    const engine = addressBook();
    const walks = vi.spyOn(treeOf(engine), "atPrefix");
    const address = "https://api.example.com/v1/orders/1";
    for (let round = 0; round < 3; round++) for (let length = 1; length <= address.length; length++) scoreTerm(engine, URL_START, address.slice(0, length) + "x".repeat(round));
    expect(walks).toHaveBeenCalledTimes(1);
  });

  it("are walked again once a term they begin is added", () => {
    const engine = addressBook();
    scoreTerm(engine, URL_START, "http");
    const walks = vi.spyOn(treeOf(engine), "atPrefix");
    engine.add(request(1000, "https://api.example.com/v9/new"));
    engine.add(request(1001, "ftp://elsewhere"));
    expect([...scoreTerm(engine, URL_START, "http").matches.keys()]).toContain("request-1000");
    expect(walks).toHaveBeenCalledTimes(1);
  });

  it("are scored again from their postings kept flat, without reading the engine's maps", () => {
    const engine = addressBook();
    const first = scoreTerm(engine, URL_START, "http");
    const tree = treeOf(engine);
    const watches = [...first.matches].flatMap(([, match]) => Object.keys(match.match)).map((term) => watchMaps(tree.get(term)!));
    expect(watches.length).toBeGreaterThan(300);

    const again = scoreTerm(engine, URL_START, "http");

    expect(watches.reduce((sum, watch) => sum + watch.reads, 0)).toBe(0);
    expect([...again.matches].map(([id, match]) => [id, match.score])).toEqual([...first.matches].map(([id, match]) => [id, match.score]));
  });

  it("take a new document's postings by looking it up, not by reading a changed term's postings whole", () => {
    const engine = addressBook();
    scoreTerm(engine, TEXT, "ord");
    engine.add(request(1000, "https://api.example.com/v1/new", "orders"));
    const reads = vi.fn();
    const frequencies = treeOf(engine).get("orders")!.get((engine as unknown as { _fieldIds: Record<string, number> })._fieldIds.folderPath!)!;
    frequencies[Symbol.iterator] = () => {
      reads();
      throw new Error("read whole");
    };

    const answer = scoreTerm(engine, TEXT, "ord");

    expect(reads).not.toHaveBeenCalled();
    expect(answer.matches.get("request-1000")?.match.orders).toContain("folderPath");
  });
});
