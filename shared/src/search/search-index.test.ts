import MiniSearch, { type Query, type SearchResult } from "minisearch";
import { afterEach, describe, expect, it, vi } from "vitest";
import { WorkspaceFixture } from "../import/testing/workspace-items";
import type { WorkspaceItem } from "../schemas/workspace-item";
import { randomWorkspace, seededRandom } from "../import/testing/random-tree";
import { buildSearchDocs, searchWordTokens, urlFieldTokens, urlTokensText, type SearchDoc } from "./search-doc";
import { changedRecords, createSearchIndex, SEARCH_INDEX_OPTIONS, type SearchHit, type SearchIndex } from "./search-index";
import { parseSearchQuery } from "./search-query";

const request = (name: string, method: string, url = "") => ({ name, method, url });

/** A small workspace: two collections, nested folders, requests of several methods. */
function sampleWorkspace() {
  const ws = new WorkspaceFixture();
  const petStore = ws.add("collection", null, { name: "Pet Store" });
  const outer = ws.add("folder", petStore, { name: "Outer" });
  const inner = ws.add("folder", outer, { name: "Inner" });
  const ids = {
    petStore,
    outer,
    inner,
    listPets: ws.add("request", petStore, request("List pets", "GET", "https://api.example.com/pets")),
    createPet: ws.add("request", petStore, request("Create pet", "POST", "https://api.example.com/pets")),
    deletePet: ws.add("request", inner, request("Delete pet", "DELETE", "{{baseUrl}}/pets/:id")),
    billing: ws.add("collection", null, { name: "Billing" }),
    invoices: "",
    refund: "",
    myColl: ws.add("collection", null, { name: "My collection" }),
    ping: "",
  };
  ids.invoices = ws.add("request", ids.billing, request("Invoices", "GET", "https://billing.example.com/v1/invoices"));
  ids.refund = ws.add("request", ids.billing, request("Refund", "POST", "https://billing.example.com/v1/refunds"));
  ids.ping = ws.add("request", ids.myColl, request("Ping", "GET", "http://localhost:8080/ping"));
  return { ws, ids };
}

function indexOf(items: Iterable<WorkspaceItem>) {
  const index = createSearchIndex();
  index.sync(items);
  return index;
}

describe("search documents", () => {
  it("describes collections, folders and requests with their place", () => {
    const { ws, ids } = sampleWorkspace();
    const docs = buildSearchDocs(ws.items);
    expect(docs.get(ids.petStore)).toEqual({
      id: ids.petStore,
      kind: "collection",
      name: "Pet Store",
      method: "",
      url: "",
      urlTokens: "",
      collectionName: "Pet Store",
      folderPath: "",
    });
    expect(docs.get(ids.inner)).toMatchObject({ kind: "folder", method: "", url: "", collectionName: "Pet Store", folderPath: "Outer" });
    expect(docs.get(ids.deletePet)).toEqual({
      id: ids.deletePet,
      kind: "request",
      name: "Delete pet",
      method: "DELETE",
      url: "{{baseUrl}}/pets/:id",
      urlTokens: "baseurl pets id",
      collectionName: "Pet Store",
      folderPath: "Outer / Inner",
    });
  });

  it("indexes only live, readable items whose chain reaches a collection", () => {
    const ws = new WorkspaceFixture();
    const coll = ws.add("collection", null, { name: "C" });
    const kept = ws.add("request", coll, request("kept", "GET"));
    const deleted = ws.add("request", coll, request("deleted", "GET"), { deleted: true });
    const unreadable = ws.addUnreadable("request", coll);
    const deletedFolder = ws.add("folder", coll, { name: "gone" }, { deleted: true });
    const underDeleted = ws.add("request", deletedFolder, request("under deleted", "GET"));
    const orphan = ws.add("request", "01900000-0000-7000-8000-00000000dead", request("orphan", "GET"));
    const loopA = ws.add("folder", null, { name: "loop a" });
    const loopB = ws.add("folder", loopA, { name: "loop b" });
    ws.items.find((item) => item.id === loopA)!.parentId = loopB;
    const inLoop = ws.add("request", loopB, request("in loop", "GET"));
    const example = ws.add("example", kept, { name: "ex", request: {}, response: { status: 200 } });
    const environment = ws.add("environment", null, { name: "env" });
    const unreadableFolder = ws.addUnreadable("folder", coll);
    const belowUnreadable = ws.add("request", unreadableFolder, request("below unreadable", "GET"));

    const docs = buildSearchDocs(ws.items);
    for (const id of [deleted, unreadable, deletedFolder, underDeleted, orphan, loopA, loopB, inLoop, example, environment, unreadableFolder]) {
      expect(docs.has(id)).toBe(false);
    }
    expect(docs.has(kept)).toBe(true);
    // A parent that cannot be read still leads to the collection; it only lends no name.
    expect(docs.get(belowUnreadable)).toMatchObject({ collectionName: "C", folderPath: "" });
  });

  it("counts a name, method or URL that is not text as empty, and upper-cases the method", () => {
    const ws = new WorkspaceFixture();
    const coll = ws.add("collection", null, { name: "C" });
    const odd = ws.add("request", coll, request("x", "GET", "u"));
    const lower = ws.add("request", coll, request("y", "GET", "u"));
    const blank = ws.add("request", coll, request("z", "GET", "u"));
    const payloadOf = (id: string) => ws.items.find((item) => item.id === id)!.payload!;
    Object.assign(payloadOf(odd), { name: 7, method: null, url: { a: 1 } });
    Object.assign(payloadOf(lower), { method: "patch" });
    Object.assign(payloadOf(blank), { method: "" });
    const docs = buildSearchDocs(ws.items);
    expect(docs.get(odd)).toMatchObject({ name: "", method: "GET", url: "", urlTokens: "" });
    expect(docs.get(lower)?.method).toBe("PATCH");
    expect(docs.get(blank)?.method).toBe("GET");
  });

  it.each([
    ["https://api.example.com/users", ["https://api.example.com/users", "api.example.com/users"], "api example com users"],
    ["  HTTP://Host:8080/a?b=c&d#e  ", ["HTTP://Host:8080/a?b=c&d#e", "Host:8080/a?b=c&d#e"], "host 8080 a b c d e"],
    ["{{baseUrl}}/users/:id", ["{{baseUrl}}/users/:id"], "baseurl users id"],
    ["svn+ssh://repo.example/x-y", ["svn+ssh://repo.example/x-y", "repo.example/x-y"], "repo example x y"],
    ["1http://not-a-scheme", ["1http://not-a-scheme"], "1http not a scheme"],
    ["   ", [], ""],
  ])("tokenizes the URL %j", (url, urlTokens, pieces) => {
    expect(urlFieldTokens(url)).toEqual(urlTokens);
    expect(urlTokensText(url)).toBe(pieces);
  });
});

describe("parseSearchQuery", () => {
  it.each([
    ["users", { methods: [], collections: [], text: "users" }],
    ["method:post users", { methods: ["POST"], collections: [], text: "users" }],
    ["METHOD:get  list   all", { methods: ["GET"], collections: [], text: "list all" }],
    ["method:GET method:DELETE", { methods: ["GET", "DELETE"], collections: [], text: "" }],
    ['in:"My Coll" pets', { methods: [], collections: ["my coll"], text: "pets" }],
    ['in:"my coll with an unclosed quote', { methods: [], collections: ["my coll with an unclosed quote"], text: "" }],
    ["in:a in:b find", { methods: [], collections: ["a", "b"], text: "find" }],
    ['in:"  " method: x', { methods: [], collections: [], text: "x" }],
    // A filter must stand at the start or after white space.
    ["xin:a", { methods: [], collections: [], text: "xin:a" }],
  ])("%j", (query, parsed) => {
    expect(parseSearchQuery(query)).toEqual(parsed);
  });
});

describe("search", () => {
  const { ws, ids } = sampleWorkspace();
  const index = indexOf(ws.items);
  const found = (query: string) => index.search(query).map((hit) => hit.id);

  it("holds one document per searchable item", () => {
    expect(index.size()).toBe(11);
  });

  // Filter-only queries come in name order; text queries are compared as sets here (ranking has its own tests).
  it.each([
    ["a method filter alone lists that method's requests by name", "method:post", "in order", () => [ids.createPet, ids.refund]],
    ["filters of one kind are alternatives", "method:GET method:DELETE", "in order", () => [ids.deletePet, ids.invoices, ids.listPets, ids.ping]],
    ["a collection filter matches the start of the name", "in:bil", "in order", () => [ids.billing, ids.invoices, ids.refund]],
    ["collection filters are alternatives", "in:my in:pet", "in order", () => [ids.createPet, ids.deletePet, ids.inner, ids.listPets, ids.myColl, ids.outer, ids.petStore, ids.ping]],
    ["an unclosed quote runs to the end", 'in:"my coll', "in order", () => [ids.myColl, ids.ping]],
    ["both kinds must hold", "method:post in:billing", "in order", () => [ids.refund]],
    ["filters narrow a text search", "method:delete pet", "any order", () => [ids.deletePet]],
    ["a collection filter narrows a text search", "in:billing v1", "any order", () => [ids.invoices, ids.refund]],
    ["punctuation alone finds nothing", "/", "any order", () => []],
    ["a dash alone finds nothing", "-", "any order", () => []],
    ["an empty query finds nothing", "   ", "any order", () => []],
  ])("%s", (_title, query, order, expected) => {
    const hits = found(query);
    if (order === "in order") expect(hits).toEqual(expected());
    else expect([...hits].sort()).toEqual([...expected()].sort());
  });

  it("answers a filter-only query with score 0 and no matches", () => {
    expect(index.search("method:post")[0]).toEqual({
      id: ids.createPet,
      kind: "request",
      name: "Create pet",
      method: "POST",
      url: "https://api.example.com/pets",
      collectionName: "Pet Store",
      folderPath: "",
      score: 0,
      match: {},
      queryTerms: [],
    });
  });

  it("finds a request by the start of its URL without the scheme, through the url field", () => {
    const [hit, ...rest] = index.search("billing.example.com/v1/ref");
    expect(hit?.id).toBe(ids.refund);
    expect(hit?.match.url).toEqual(["billing.example.com/v1/refunds"]);
    expect(hit?.queryTerms).toContain("billing.example.com/v1/ref");
    expect(rest.map((each) => each.id)).not.toContain(ids.invoices);
  });

  it("finds by name, method, place and URL pieces, every word required", () => {
    expect(found("inner")).toEqual(expect.arrayContaining([ids.inner, ids.deletePet]));
    expect(found("delete")).toEqual([ids.deletePet]);
    expect(found("baseurl")).toEqual([ids.deletePet]);
    expect(found("invoices refund")).toEqual([]);
    expect(found("billing refund")).toEqual([ids.refund]);
  });

  it("ranks a name match above a match in the collection or the URL", () => {
    const ranked = found("pet");
    // "Create pet" and "List pets" name it; the collection and its folders only carry it as their place.
    expect(ranked.slice(0, 3)).toEqual(expect.arrayContaining([ids.createPet, ids.deletePet]));
    expect(ranked.indexOf(ids.petStore)).toBeGreaterThan(ranked.indexOf(ids.createPet));
    expect(ranked.indexOf(ids.outer)).toBeGreaterThan(ranked.indexOf(ids.listPets));
    const scores = index.search("pet").map((hit) => hit.score);
    expect(scores).toEqual([...scores].sort((a, b) => b - a));
  });

  it("reports matches by field and the query terms that matched", () => {
    const hit = index.search("refund billing").find((each) => each.id === ids.refund)!;
    expect(hit.match.name).toEqual(["refund"]);
    expect(hit.match.collectionName).toEqual(["billing"]);
    expect(hit.queryTerms).toEqual(expect.arrayContaining(["refund", "billing"]));
    expect(hit).not.toHaveProperty("urlTokens");
  });
});

describe("fuzzy matching", () => {
  const ws = new WorkspaceFixture();
  const coll = ws.add("collection", null, { name: "Z" });
  const byName = new Map(
    ["ox", "pet", "inventory", "authentication", "internationalization"].map((name) => [name, ws.add("request", coll, request(name, "GET"))]),
  );
  const index = indexOf(ws.items);

  // Allowed distance: 0 up to 2 letters, 1 for 3-7, 2 for 8-12, 3 for 13-17, and so on up to 6.
  it.each([
    ["ix", "ox", false],
    ["pit", "pet", true],
    ["pxx", "pet", false],
    ["invantery", "inventory", true],
    ["invantaru", "inventory", false],
    ["authentixatoin", "authentication", true],
    ["intarnationalizatoin", "internationalization", true],
    ["intarnatoinalizatoin", "internationalization", false],
  ])("%j matches %j: %s", (word, target, matches) => {
    expect(index.search(word).some((hit) => hit.id === byName.get(target))).toBe(matches);
  });
});

describe("result limit", () => {
  const ws = new WorkspaceFixture();
  const coll = ws.add("collection", null, { name: "Many" });
  for (let i = 0; i < 70; i += 1) ws.add("request", coll, request(`Widget ${String(i).padStart(2, "0")}`, "PUT"));
  const index = indexOf(ws.items);

  it.each([
    ["widget", undefined, 50],
    ["widget", 5, 5],
    ["method:put", undefined, 50],
    ["method:put", 3, 3],
  ])("%j with limit %s gives %i", (query, limit, count) => {
    expect(index.search(query, limit)).toHaveLength(count);
  });

  it("tries a collection filter once for a collection, however many documents it holds", () => {
    const lowerCased = vi.spyOn(String.prototype, "toLowerCase");
    try {
      expect(index.search("in:man")).toHaveLength(50);
      expect(lowerCased.mock.calls.length).toBeLessThan(10);
    } finally {
      lowerCased.mockRestore();
    }
  });

  it("sorts a filter-only query by name ignoring case and accents, then by id", () => {
    const ws2 = new WorkspaceFixture();
    const c = ws2.add("collection", null, { name: "C" });
    const names = ["b", "Á", "a", "c", "B"];
    const idOf = names.map((name) => [name, ws2.add("request", c, request(name, "GET"))] as const);
    const sorted = indexOf(ws2.items).search("method:get").map((hit) => hit.name);
    expect(sorted.slice(0, 2).sort()).toEqual(["a", "Á"].sort());
    expect(sorted.slice(2, 4)).toEqual(expect.arrayContaining(["b", "B"]));
    expect(sorted[4]).toBe("c");
    const ties = idOf.filter(([name]) => name.toLowerCase() === "b").map(([, id]) => id).sort();
    expect(indexOf(ws2.items).search("method:get").slice(2, 4).map((hit) => hit.id)).toEqual(ties);
  });
});

describe("sync", () => {
  afterEach(() => vi.restoreAllMocks());

  const itemOf = (ws: WorkspaceFixture, id: string) => ws.items.find((item) => item.id === id)!;
  const withPayload = (ws: WorkspaceFixture, id: string, patch: Record<string, unknown>) => {
    const item = itemOf(ws, id);
    Object.assign(item, { payload: { ...item.payload!, ...patch } });
  };

  it("follows a rename", () => {
    const { ws, ids } = sampleWorkspace();
    const index = indexOf(ws.items);
    withPayload(ws, ids.refund, { name: "Chargeback" });
    index.sync(ws.items);
    expect(index.search("chargeback").map((hit) => hit.id)).toEqual([ids.refund]);
    // Only its URL still says "refunds".
    expect(index.search("refund").map((hit) => Object.keys(hit.match))).toEqual([["urlTokens"]]);
  });

  it("follows a move into another collection", () => {
    const { ws, ids } = sampleWorkspace();
    const index = indexOf(ws.items);
    itemOf(ws, ids.refund).parentId = ids.inner;
    index.sync(ws.items);
    expect(index.search("in:pet refund")[0]).toMatchObject({ id: ids.refund, collectionName: "Pet Store", folderPath: "Outer / Inner" });
    expect(index.search("in:billing refund")).toEqual([]);
  });

  it("drops a deleted item and brings back what a restored folder holds", () => {
    const { ws, ids } = sampleWorkspace();
    const index = indexOf(ws.items);
    itemOf(ws, ids.ping).deleted = true;
    itemOf(ws, ids.outer).deleted = true;
    index.sync(ws.items);
    expect(index.search("ping")).toEqual([]);
    expect(index.search("delete")).toEqual([]);
    expect(index.size()).toBe(7);
    itemOf(ws, ids.outer).deleted = false;
    index.sync(ws.items);
    expect(index.search("delete").map((hit) => hit.id)).toEqual([ids.deletePet]);
    expect(index.size()).toBe(10);
  });

  it("drops items that are no longer among those given", () => {
    const { ws, ids } = sampleWorkspace();
    const index = indexOf(ws.items);
    index.sync(ws.items.filter((item) => item.id !== ids.invoices));
    expect(index.search("invoices")).toEqual([]);
  });

  it("re-indexes everything below a renamed collection", () => {
    const { ws, ids } = sampleWorkspace();
    const index = indexOf(ws.items);
    const replace = vi.spyOn(MiniSearch.prototype, "replace");
    withPayload(ws, ids.petStore, { name: "Animal Shelter" });
    index.sync(ws.items);
    expect(replace.mock.calls.map(([doc]) => doc.id).sort()).toEqual(
      [ids.petStore, ids.outer, ids.inner, ids.listPets, ids.createPet, ids.deletePet].sort(),
    );
    expect(index.search("in:animal method:delete")[0]).toMatchObject({ id: ids.deletePet, collectionName: "Animal Shelter" });
    expect(index.search("in:pet")).toEqual([]);
  });

  it("leaves documents alone when an edit changes nothing that is indexed", () => {
    const { ws, ids } = sampleWorkspace();
    const index = indexOf(ws.items);
    const add = vi.spyOn(MiniSearch.prototype, "add");
    const replace = vi.spyOn(MiniSearch.prototype, "replace");
    withPayload(ws, ids.refund, { headers: [{ key: "X", value: "1", enabled: true, description: "" }] });
    itemOf(ws, ids.refund).sortKey = "zz";
    index.sync(ws.items);
    expect(add).not.toHaveBeenCalled();
    expect(replace).not.toHaveBeenCalled();
  });
});

describe("term by term", () => {
  // The whole search as one MiniSearch query: per word, the URL's start or all of its tokens
  // elsewhere; every word required. The index answers it term by term, reusing earlier terms.
  const asOneQuery = (words: string[]): Query => ({
    combineWith: "AND",
    queries: words.map((word) => ({
      combineWith: "OR",
      queries: [
        { queries: [word], fields: ["url"], tokenize: (text: string) => [text], fuzzy: false, prefix: true },
        { queries: [word], fields: ["name", "collectionName", "folderPath", "method", "urlTokens"], tokenize: searchWordTokens, combineWith: "AND", fuzzy: 0.2, prefix: true },
      ],
    })),
  });

  const sample = sampleWorkspace().ws.items;
  const random = [1, 2, 3].flatMap((seed) => randomWorkspace(seed).items);

  /**
   * The search as every word and token answered alone in the whole index, then combined, the side
   * with fewer documents walked first: the order equal scores come in, which searching later words
   * only among the documents of earlier ones must keep.
   */
  function wholeTermsSearch(reference: MiniSearch<SearchDoc>, words: string[]) {
    type Matches = Map<string, { score: number; queryTerms: string[] }>;
    const matches = (results: SearchResult[]): Matches => new Map(results.map((result) => [result.id as string, result]));
    const merged = (a: { score: number; queryTerms: string[] }, b: { score: number; queryTerms: string[] }) => ({
      score: a.score + b.score,
      queryTerms: [...a.queryTerms, ...b.queryTerms.filter((term) => !a.queryTerms.includes(term))],
    });
    const both = (left: Matches, right: Matches): Matches => {
      const [walked, other] = left.size <= right.size ? [left, right] : [right, left];
      return new Map([...walked.keys()].filter((id) => other.has(id)).map((id) => [id, merged(left.get(id)!, right.get(id)!)]));
    };
    const either = (left: Matches, right: Matches): Matches => {
      const combined: Matches = new Map(left);
      for (const [id, match] of right) combined.set(id, combined.has(id) ? merged(combined.get(id)!, match) : match);
      return combined;
    };
    const found = words
      .map((word) =>
        either(
          matches(reference.search(word, { fields: ["url"], tokenize: (text) => [text], fuzzy: false, prefix: true })),
          searchWordTokens(word)
            .map((token) => matches(reference.search(token, { fields: ["name", "collectionName", "folderPath", "method", "urlTokens"], tokenize: (text) => [text], fuzzy: 0.2, prefix: true })))
            .reduce(both),
        ),
      )
      .reduce(both);
    return [...found].map(([id, match]) => ({ id, score: match.score * match.queryTerms.length })).sort((a, b) => b.score - a.score).slice(0, 50);
  }

  /** Each query typed a key at a time into an index of `items`, checked against a plain engine over the same documents. */
  function typedKeyByKey(
    items: Iterable<WorkspaceItem>,
    queries: string[],
    check: (index: ReturnType<typeof createSearchIndex>, reference: MiniSearch<SearchDoc>, text: string, words: string[]) => void,
  ) {
    const index = createSearchIndex();
    index.sync(items);
    const reference = new MiniSearch(SEARCH_INDEX_OPTIONS);
    reference.addAll([...buildSearchDocs(items).values()]);
    for (const query of queries) {
      for (let typed = 1; typed <= query.length; typed++) {
        const text = query.slice(0, typed);
        const words = text.split(" ").filter((word) => searchWordTokens(word).length > 0);
        if (words.length > 0) check(index, reference, text, words);
      }
    }
  }

  // Requests alike but for a number: scores tie across hundreds of them.
  const alike = new WorkspaceFixture();
  const shop = alike.add("collection", null, { name: "Shop" });
  const folders = ["orders", "users", "refunds"].map((name) => alike.add("folder", shop, { name }));
  for (let n = 0; n < 600; n++) {
    const noun = ["orders", "users", "refunds"][n % 3]!;
    alike.add("request", folders[(n * 7) % 3]!, request(`Get ${noun} ${n % 40}`, "GET", `https://api.example.com/v${n % 2}/${noun}/${n}`));
  }

  it.each([
    ["the sample", sample, ["pet", "delete pet", "api.example.com/pe"]],
    ["random workspaces", random, ["orders", "launch 1", "o", "padded 9"]],
    ["requests that tie", alike.items, ["get users 1", "users get", "api.example.com/v1/ord", "refunds v1 get 3"]],
  ])("keeps the order of equal scores in %s, typed key by key", (_title, items, queries) => {
    typedKeyByKey(items, queries, (index, reference, text, words) => {
      expect(index.search(text).map((hit) => ({ id: hit.id, score: hit.score }))).toEqual(wholeTermsSearch(reference, words));
    });
  });
  it.each([
    ["the sample", sample, ["pet", "pets store", "api.example.com/pe", "billing v1", "ref", "delete pet", "x"]],
    // More distinct terms than a document's bits can count, every one matching the same request.
    ["a query of 33 words", sample, ["d de del dele delet delete p pe pet pets s st sto stor store o ou out oute outer i in inn inne inner id b ba bas base baseu baseur baseurl"]],
    ["random workspaces", random, ["orders", "naïve café", "ユーザー", "launch 1", "zoe", "https://x", "padded 9", "o"]],
  ])("answers %s exactly as one query would, typed key by key", (_title, items, queries) => {
    typedKeyByKey(items, queries, (index, reference, text, words) => {
      const expected = reference.search(asOneQuery(words)).slice(0, 50);
      const hits = index.search(text);
      expect(new Map(hits.map((hit) => [hit.id, hit.score]))).toEqual(new Map(expected.map((result) => [result.id, result.score])));
      expect(hits.map((hit) => hit.score)).toEqual(expected.map((result) => result.score));
    });
  });
});

describe("update", () => {
  /** A few records of the workspace replaced at random, as the engine replaces them: renamed, moved, deleted or restored, or gone. */
  function changeSome(items: Map<string, WorkspaceItem>, random: (bound: number) => number, step: number): string[] {
    const all = [...items.values()];
    const containers = all.filter((item) => item.type === "collection" || item.type === "folder");
    const changed: string[] = [];
    for (let count = 1 + random(3); count > 0 && all.length > 0; count--) {
      const item = all[random(all.length)]!;
      const change = random(4);
      if (change === 0) items.set(item.id, { ...item, payload: item.payload && { ...item.payload, name: `Renamed ${step}` } });
      else if (change === 1 && item.type !== "collection" && containers.length > 0) items.set(item.id, { ...item, parentId: containers[random(containers.length)]!.id });
      else if (change === 2) items.set(item.id, { ...item, deleted: !item.deleted });
      else items.delete(item.id);
      changed.push(item.id);
    }
    return changed;
  }

  it.each(Array.from({ length: 16 }, (_, index) => index + 1))("answers as an index built afresh after each few changed records (seed %i)", (seed) => {
    const random = seededRandom(seed);
    const items = new Map(randomWorkspace(seed).items.map((item) => [item.id, item]));
    const index = indexOf(items.values());
    const queries = ["renamed", "a", "api example", "method:post", "in:" + String((items.values().next().value?.payload as { name?: string } | null)?.name ?? "").split(" ")[0]];
    for (let step = 0; step < 25; step++) {
      const changed = changeSome(items, random, step);
      index.update(items, changed);
      const fresh = indexOf(items.values());
      const schedule = `seed ${seed}, step ${step}, changed ${changed.join(" ")}`;
      expect(index.size(), schedule).toBe(fresh.size());
      // What is found and what each found document says; a score may differ from a fresh index's,
      // as the engine's statistics keep what it discarded until it is compacted.
      const found = (answer: SearchHit[]) => answer.map(({ score: _score, match: _match, ...hit }) => hit).sort((a, b) => a.id.localeCompare(b.id));
      for (const query of queries) expect(found(index.search(query, 10_000)), `${schedule}: ${query}`).toEqual(found(fresh.search(query, 10_000)));
    }
  });

  /** What is found and what each found document says, whatever the order. */
  const found = (answer: SearchHit[]) => answer.map(({ score: _score, match: _match, ...hit }) => hit).sort((a, b) => a.id.localeCompare(b.id));
  /** After each `count` calls, says enough. */
  const every = (count: number) => {
    let calls = 0;
    return () => ++calls % count === 0;
  };

  it.each(Array.from({ length: 12 }, (_, index) => index + 1))(
    "loses no change made while it is built a part at a time, and answers from what is indexed meanwhile (seed %i)",
    (seed) => {
      const random = seededRandom(100 + seed);
      let items = new Map(randomWorkspace(seed).items.map((item) => [item.id, item]));
      const index = createSearchIndex();
      index.begin(items);
      const schedule: string[] = [];
      for (let step = 0; index.building(); step++) {
        if (random(3) === 0) {
          const before = items;
          items = new Map(before);
          changeSome(items, random, step);
          const changed = changedRecords(before, items);
          const bound = 1 + random(4);
          schedule.push(`update ${changed.join(" ")} in parts of ${bound}`);
          index.update(items, changed, every(bound));
        } else {
          const bound = 1 + random(20);
          schedule.push(`build ${bound}`);
          index.build(every(bound));
        }
        // Mid-build, every hit is a document the items have now, as they have it now.
        const fresh = indexOf(items.values());
        const now = new Map(found(fresh.search("a", 10_000)).map((hit) => [hit.id, hit]));
        for (const hit of found(index.search("a", 10_000))) {
          if (now.has(hit.id)) expect(hit, `seed ${seed}: ${schedule.join(", ")}`).toEqual(now.get(hit.id));
        }
        expect(step, "the build ends").toBeLessThan(10_000);
      }
      const fresh = indexOf(items.values());
      const story = `seed ${seed}: ${schedule.join(", ")}`;
      expect(index.size(), story).toBe(fresh.size());
      for (const query of ["renamed", "a", "api example", "method:post"]) expect(found(index.search(query, 10_000)), `${story}: ${query}`).toEqual(found(fresh.search(query, 10_000)));
    },
  );

  it("renames met while it is built reach documents indexed already and those still to come", () => {
    const { ws, ids } = sampleWorkspace();
    let items = new Map(ws.items.map((item) => [item.id, item]));
    const index = createSearchIndex();
    index.begin(items);
    // The first collection, its folders and its first request are indexed; the rest waits.
    expect(index.build(every(4))).toBe(false);
    expect(index.building()).toBe(true);
    expect(index.search("invoices")).toEqual([]);
    const rename = (id: string, name: string) => {
      const before = items;
      items = new Map(before);
      const item = before.get(id)!;
      items.set(id, { ...item, payload: { ...item.payload!, name } });
      index.update(items, changedRecords(before, items));
    };
    rename(ids.outer, "Outside");
    rename(ids.invoices, "Bills");
    while (!index.build(every(2)));
    expect(index.building()).toBe(false);
    expect(found(index.search("bills"))).toEqual(found(indexOf(items.values()).search("bills")));
    expect(index.search("bills")[0]).toMatchObject({ id: ids.invoices, collectionName: "Billing" });
    expect(index.search("outside delete")[0]).toMatchObject({ id: ids.deletePet, folderPath: "Outside / Inner" });
    expect(index.search("invoices").map((hit) => hit.name)).toEqual(["Bills"]);
  });

  it("leaves what lies below a renamed folder to later parts when told to stop", () => {
    const { ws, ids } = sampleWorkspace();
    const before = new Map(ws.items.map((item) => [item.id, item]));
    const index = indexOf(before.values());
    const items = new Map(before);
    const outer = before.get(ids.outer)!;
    items.set(ids.outer, { ...outer, payload: { ...outer.payload!, name: "Outside" } });
    index.update(items, changedRecords(before, items), every(1));
    expect(index.building()).toBe(true);
    expect(index.search("outside")[0]).toMatchObject({ id: ids.outer });
    expect(index.build(() => false)).toBe(true);
    expect(index.search("outside delete")[0]).toMatchObject({ id: ids.deletePet, folderPath: "Outside / Inner" });
  });

  it("indexes again only the changed records and what lies below a changed folder", () => {
    const { ws, ids } = sampleWorkspace();
    const items = new Map(ws.items.map((item) => [item.id, item]));
    const index = indexOf(items.values());
    const replace = vi.spyOn(MiniSearch.prototype, "replace");
    const outer = items.get(ids.outer)!;
    items.set(ids.outer, { ...outer, payload: { ...outer.payload!, name: "Outside" } });
    index.update(items, [ids.outer]);
    expect(replace.mock.calls.map(([doc]) => doc.id).sort()).toEqual([ids.outer, ids.inner, ids.deletePet].sort());
    expect(index.search("outside delete")[0]).toMatchObject({ id: ids.deletePet, folderPath: "Outside / Inner" });
    replace.mockRestore();
  });
});

describe("changedRecords", () => {
  const record = (id: string, version = 1) => ({ id, version }) as unknown as WorkspaceItem;
  const mapOf = (...records: WorkspaceItem[]) => new Map(records.map((item) => [item.id, item]));
  const [a, b, c, d] = ["a", "b", "c", "d"].map((id) => record(id));

  it.each([
    ["nothing", mapOf(a!, b!, c!), (m: Map<string, WorkspaceItem>) => m, []],
    ["one replaced", mapOf(a!, b!, c!), (m: Map<string, WorkspaceItem>) => m.set("b", record("b", 2)), ["b"]],
    ["one added at the end", mapOf(a!, b!), (m: Map<string, WorkspaceItem>) => m.set("d", d!), ["d"]],
    ["the first gone", mapOf(a!, b!, c!), (m: Map<string, WorkspaceItem>) => (m.delete("a"), m), ["a"]],
    ["the last gone", mapOf(a!, b!, c!), (m: Map<string, WorkspaceItem>) => (m.delete("c"), m), ["c"]],
    ["one gone and one added", mapOf(a!, b!, c!), (m: Map<string, WorkspaceItem>) => (m.delete("b"), m.set("d", d!)), ["b", "d"]],
    ["one taken out and put back at the end, changed", mapOf(a!, b!, c!), (m: Map<string, WorkspaceItem>) => (m.delete("a"), m.set("a", record("a", 2))), ["a"]],
    ["one taken out and put back at the end, the same", mapOf(a!, b!, c!), (m: Map<string, WorkspaceItem>) => (m.delete("a"), m.set("a", a!)), []],
    ["all gone", mapOf(a!, b!), (m: Map<string, WorkspaceItem>) => (m.clear(), m), ["a", "b"]],
    ["all new", mapOf(), (m: Map<string, WorkspaceItem>) => m.set("a", a!).set("b", b!), ["a", "b"]],
  ])("finds %s", (_what, before, change, expected) => {
    expect(changedRecords(before, change(new Map(before))).sort()).toEqual(expected);
  });

  it.each([1, 2, 3, 4, 5, 6, 7, 8])("finds what a lookup of every id finds, after random changes (seed %i)", (seed) => {
    const random = seededRandom(seed);
    let before = new Map(Array.from({ length: 40 }, (_, index) => [`id${index}`, record(`id${index}`)]));
    for (let round = 0; round < 30; round++) {
      const after = new Map(before);
      const story: string[] = [];
      for (let count = random(4); count > 0; count--) {
        const keys = [...after.keys()];
        const id = keys.length > 0 && random(4) > 0 ? keys[random(keys.length)]! : `new${round}-${count}`;
        const change = random(4);
        if (change === 0) after.delete(id);
        else if (change === 1) after.delete(id), after.set(id, record(id, round));
        else after.set(id, record(id, round));
        story.push(`${["delete", "move to end", "set"][Math.min(change, 2)]} ${id}`);
      }
      const expected = [...new Set([...after.keys(), ...before.keys()])].filter((id) => before.get(id) !== after.get(id)).sort();
      expect(changedRecords(before, after).sort(), `seed ${seed}, round ${round}: ${story.join(", ")}`).toEqual(expected);
      before = after;
    }
  });
});
