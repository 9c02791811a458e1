/*
 * The engine keeps every indexed term of every field in one radix tree of maps. A prefix that
 * begins tens of thousands of distinct terms (the start of an address: each request's whole URL is
 * one term) costs a walk over all of them and a read of thousands of small maps on every keystroke,
 * and the engine's edit-distance walk goes on below the depth where a match can still be found.
 * Here the terms a prefix begins are kept between searches, in the very order the engine's walk
 * gives them, with their postings copied into flat arrays, and a longer prefix typed after it is a
 * run of that list: it is walked again only when a term beginning with that prefix has been added or
 * taken out, and a changed term's postings are brought up to date alone. The edit-distance walk stops where the engine's can no longer find anything.
 */

/** Field id to the documents (short ids) holding the term, each with its frequency there. */
export type TermData = Map<number, Map<number, number>>;

/** A node of the engine's radix tree: edge labels to nodes, and "" to the data of the term ending here. */
export interface RadixNode extends Map<string, RadixNode | TermData> {}

/** The engine's tree of terms, as far as it is read or watched here. */
export interface TermTreeInternals {
  _tree: RadixNode;
  get(term: string): TermData | undefined;
  atPrefix(prefix: string): { _tree: RadixNode | undefined; _prefix: string };
  set(term: string, data: TermData): unknown;
  update(term: string, fn: (data: TermData | undefined) => TermData): unknown;
  fetch(term: string, initial: () => TermData): TermData;
  delete(term: string): unknown;
  clear(): void;
}

const LEAF = "";

/** One field's postings of a run of terms, flat: term `n`'s are at `start[n]` up to `start[n + 1]`, in the engine's order. */
export interface FieldPostings {
  readonly start: Int32Array;
  readonly docs: Int32Array;
  readonly freqs: Int32Array;
}

/** Terms that begin a prefix, in the engine's order, with their data. */
export interface BegunTerms {
  readonly terms: readonly string[];
  readonly data: readonly TermData[];
  /**
   * The field's postings of all the terms as flat arrays, as they stood when last read: reading
   * thousands of the engine's maps costs a cache miss or two each on every keystroke. Postings of
   * documents since gone may still be listed after the engine has dropped them: where a term's
   * postings include a gone document, its maps tell which of them the engine still holds.
   */
  postingsOf(fieldId: number): FieldPostings;
}

/** The terms under a node, in the order the engine's own iterator gives them (each node's edges last one first, depth first). */
function termsUnder(node: RadixNode, key: string, terms: string[], data: TermData[]): void {
  const edges = Array.from(node.keys());
  for (let edge = edges.length - 1; edge >= 0; edge--) {
    const label = edges[edge]!;
    if (label === LEAF) {
      terms.push(key);
      data.push(node.get(LEAF) as TermData);
    } else termsUnder(node.get(label) as RadixNode, key + label, terms, data);
  }
}

/**
 * Walked lists kept, the least recently used dropped first. A prefix is walked only when no kept
 * list holds what it begins, so these are mostly the first letters of the words typed; the longer
 * prefixes typed after them are runs of these, of which a few queries' worth are kept.
 */
const WALKED_LISTS = 32;
const KEPT_RUNS = 64;
/**
 * Changed terms remembered for checking kept lists; past this many (an import, a first build)
 * every list is dropped instead, which costs one walk per prefix typed next.
 */
const REMEMBERED_CHANGES = 4096;

/**
 * Appends one field's postings of one term, read from the engine's maps: all of them, or only
 * those of the documents in `added` (short ids from, to). A document's postings are added with it,
 * under a short id above every earlier one, so the engine's maps list them last.
 */
function appendPostings(data: TermData, fieldId: number, docs: number[], freqs: number[], added?: [from: number, to: number]): void {
  const frequencies = data.get(fieldId);
  if (!frequencies) return;
  if (!added) {
    for (const [docId, freq] of frequencies) {
      docs.push(docId);
      freqs.push(freq);
    }
    return;
  }
  for (let docId = added[0]; docId < added[1]; docId++) {
    const freq = frequencies.get(docId);
    if (freq === undefined) continue;
    docs.push(docId);
    freqs.push(freq);
  }
}

/**
 * One field's postings of the terms: those at the positions `again` (in order) read again, whole
 * or for the `added` documents only, and the others copied from `before` a run at a time; all read
 * when there is none before.
 */
function readAgain(data: readonly TermData[], fieldId: number, before: FieldPostings | undefined, again: readonly number[], added?: [from: number, to: number]): FieldPostings {
  const count = data.length;
  const start = new Int32Array(count + 1);
  if (!before) {
    const docs: number[] = [];
    const freqs: number[] = [];
    for (let at = 0; at < count; at++) {
      start[at] = docs.length;
      appendPostings(data[at]!, fieldId, docs, freqs);
    }
    start[count] = docs.length;
    return { start, docs: Int32Array.from(docs), freqs: Int32Array.from(freqs) };
  }
  // A term read for its added documents keeps its own postings, the added ones after them.
  const keepsOwn = added ? 1 : 0;
  const fresh = again.map((at) => {
    const postings = { docs: [] as number[], freqs: [] as number[] };
    appendPostings(data[at]!, fieldId, postings.docs, postings.freqs, added);
    return postings;
  });
  let total = before.start[count]! - before.start[0]!;
  again.forEach((at, n) => (total += fresh[n]!.docs.length - (added ? 0 : before.start[at + 1]! - before.start[at]!)));
  const docs = new Int32Array(total);
  const freqs = new Int32Array(total);
  let to = 0;
  let from = 0;
  for (let n = 0; n <= again.length; n++) {
    const at = n < again.length ? again[n]! : count;
    const runTo = n < again.length ? at + keepsOwn : count;
    const [runStart, runEnd] = [before.start[from]!, before.start[runTo]!];
    docs.set(before.docs.subarray(runStart, runEnd), to);
    freqs.set(before.freqs.subarray(runStart, runEnd), to);
    for (let term = from; term < runTo; term++) start[term] = before.start[term]! - runStart + to;
    to += runEnd - runStart;
    if (n === again.length) break;
    if (!added) start[at] = to;
    docs.set(fresh[n]!.docs, to);
    freqs.set(fresh[n]!.freqs, to);
    to += fresh[n]!.docs.length;
    from = at + 1;
  }
  start[count] = to;
  return { start, docs, freqs };
}

/**
 * Past this many documents added since the flat postings were read, a changed term's postings are
 * read again whole rather than looked up document by document.
 */
const LOOKED_UP_ADDED = 64;

/** The terms a walk of the engine's tree found under a prefix, with their flat postings read field by field as asked for. */
class WalkedTerms implements BegunTerms {
  private readonly fields = new Map<number, FieldPostings>();
  private readAt: number;
  /** The engine's short-id bound when the flat postings were read. */
  private readBound: number;

  constructor(
    private readonly lists: TermLists,
    readonly prefix: string,
    readonly terms: readonly string[],
    readonly data: readonly TermData[],
    readonly madeAt: number,
  ) {
    this.readAt = madeAt;
    this.readBound = lists.shortIdBound();
  }

  /**
   * Brings the flat postings of the terms changed since they were read up to date: the postings of
   * documents added since are put after theirs. Those of documents gone stay listed.
   */
  private catchUp(): void {
    const touched = this.lists.touchedSince(this.readAt, this.prefix);
    const bound = this.lists.shortIdBound();
    if (touched.length > 0 && this.fields.size > 0) {
      // A changed term that stays keeps its data map: found by that among the kept ones.
      const again = [...new Set(touched.map((term) => this.data.indexOf(this.lists.dataOf(term)!)))].filter((at) => at !== -1).sort((x, y) => x - y);
      const added: [number, number] | undefined = bound - this.readBound <= LOOKED_UP_ADDED ? [this.readBound, bound] : undefined;
      for (const [field, before] of this.fields) this.fields.set(field, readAgain(this.data, field, before, again, added));
    }
    this.readAt = this.lists.noted();
    this.readBound = bound;
  }

  postingsOf(fieldId: number): FieldPostings {
    this.catchUp();
    let postings = this.fields.get(fieldId);
    if (!postings) this.fields.set(fieldId, (postings = readAgain(this.data, fieldId, undefined, [])));
    return postings;
  }

  /** The walked terms that begin the longer `prefix`: in a depth-first walk they come as one run, in the same order. */
  runOf(prefix: string): TermRun {
    let from = this.terms.findIndex((term) => term.startsWith(prefix));
    if (from === -1) from = this.terms.length;
    let to = from;
    while (to < this.terms.length && this.terms[to]!.startsWith(prefix)) to++;
    return new TermRun(this, from, to);
  }
}

/** A run of walked terms, whose flat postings are a run of the walked ones': nothing is copied or read again for it. */
class TermRun implements BegunTerms {
  readonly terms: readonly string[];
  readonly data: readonly TermData[];

  constructor(
    readonly walked: WalkedTerms,
    private readonly from: number,
    private readonly to: number,
  ) {
    this.terms = walked.terms.slice(from, to);
    this.data = walked.data.slice(from, to);
  }

  postingsOf(fieldId: number): FieldPostings {
    const { start, docs, freqs } = this.walked.postingsOf(fieldId);
    return { start: start.subarray(this.from, this.to + 1), docs, freqs };
  }
}

/**
 * Follows the tree's changed terms. A term added under a node may split an edge, which moves it
 * to the end of its node's edges, and a term taken out may merge one: only these reorder or change
 * what a prefix begins. Any other change of a term's postings goes through the tree's `fetch`, and
 * only the flat copies of that term's postings are brought up to date. The engine's vacuum drops
 * gone documents' postings without it; a flat copy then still lists them (see `postingsOf`).
 */
export class TermLists {
  private readonly walked = new Map<string, WalkedTerms>();
  private readonly runs = new Map<string, TermRun>();
  private changes: string[] = [];
  /** Per change, whether it added or took out its term. */
  private reshaped: boolean[] = [];

  constructor(
    private readonly tree: TermTreeInternals,
    /** One past the largest short id the engine has given out. */
    readonly shortIdBound: () => number,
  ) {
    const { set, update, fetch, delete: remove, clear } = tree;
    const noted = (term: string, reshaping: boolean) => this.noteChange(term, reshaping);
    tree.set = function (this: TermTreeInternals, term, data) {
      noted(term, true);
      return set.call(this, term, data);
    };
    tree.update = function (this: TermTreeInternals, term, fn) {
      noted(term, true);
      return update.call(this, term, fn);
    };
    tree.fetch = function (this: TermTreeInternals, term, initial) {
      let added = false;
      const data = fetch.call(this, term, () => {
        added = true;
        return initial();
      });
      noted(term, added);
      return data;
    };
    tree.delete = function (this: TermTreeInternals, term) {
      noted(term, true);
      return remove.call(this, term);
    };
    tree.clear = function (this: TermTreeInternals) {
      noted(LEAF, true);
      return clear.call(this);
    };
  }

  private noteChange(term: string, reshaping: boolean): void {
    if (this.walked.size === 0) return;
    if (this.changes.length >= REMEMBERED_CHANGES) {
      this.walked.clear();
      this.runs.clear();
      this.changes = [];
      this.reshaped = [];
      return;
    }
    this.changes.push(term);
    this.reshaped.push(reshaping);
  }

  /** The term's data as the tree holds it now. */
  dataOf(term: string): TermData | undefined {
    return this.tree.get(term);
  }

  /** How many changes have been noted: where a list or a read stands. */
  noted(): number {
    return this.changes.length;
  }

  /** The terms beginning `prefix` whose postings changed since the `from`th change. */
  touchedSince(from: number, prefix: string): string[] {
    const touched: string[] = [];
    for (let at = from; at < this.changes.length; at++) if (this.changes[at]!.startsWith(prefix)) touched.push(this.changes[at]!);
    return touched;
  }

  /** Whether no term beginning `prefix` has been added or taken out since the list was made. */
  private stillHolds(list: WalkedTerms): boolean {
    for (let at = list.madeAt; at < this.changes.length; at++) if (this.reshaped[at] && this.changes[at]!.startsWith(list.prefix)) return false;
    return true;
  }

  private walkedFor(prefix: string): WalkedTerms | undefined {
    const list = this.walked.get(prefix);
    if (!list) return undefined;
    this.walked.delete(prefix);
    if (!this.stillHolds(list)) return undefined;
    this.walked.set(prefix, list);
    return list;
  }

  /** Every term that begins `prefix` (itself included), in the order the engine's walk gives them. */
  begun(prefix: string): BegunTerms {
    const run = this.runs.get(prefix);
    if (run && this.walkedFor(run.walked.prefix) === run.walked) return run;
    this.runs.delete(prefix);
    for (let length = prefix.length; length > 0; length--) {
      const walked = this.walkedFor(prefix.slice(0, length));
      if (walked?.prefix === prefix) return walked;
      if (walked) return this.keptRun(prefix, walked.runOf(prefix));
    }
    const terms: string[] = [];
    const data: TermData[] = [];
    const { _tree: subtree, _prefix: start } = this.tree.atPrefix(prefix);
    if (subtree) termsUnder(subtree, start, terms, data);
    if (this.walked.size === 0) {
      this.changes = [];
      this.reshaped = [];
    }
    if (this.walked.size >= WALKED_LISTS) this.walked.delete(this.walked.keys().next().value!);
    const walked = new WalkedTerms(this, prefix, terms, data, this.noted());
    this.walked.set(prefix, walked);
    return walked;
  }

  private keptRun(prefix: string, run: TermRun): TermRun {
    if (this.runs.size >= KEPT_RUNS) this.runs.delete(this.runs.keys().next().value!);
    this.runs.set(prefix, run);
    return run;
  }
}

/**
 * The terms within `maxDistance` edits of `query`, each with its data and distance, in the order
 * the engine's own edit-distance walk gives them, by the same Levenshtein rows. The engine's rows
 * end at the query's length plus the distance; past them it reads nothing it could match, yet walks
 * on to the end of every term below. This stops there.
 */
export function termsWithin(tree: TermTreeInternals, query: string, maxDistance: number): Map<string, [TermData, number]> {
  const results = new Map<string, [TermData, number]>();
  const columns = query.length + 1;
  const rows = columns + maxDistance;
  const matrix = new Uint8Array(rows * columns).fill(maxDistance + 1);
  for (let column = 0; column < columns; ++column) matrix[column] = column;
  for (let row = 1; row < rows; ++row) matrix[row * columns] = row;

  const walk = (node: RadixNode, firstRow: number, prefix: string): void => {
    const offset = firstRow * columns;
    edges: for (const label of node.keys()) {
      if (label === LEAF) {
        const distance = matrix[offset - 1]!;
        if (distance <= maxDistance) results.set(prefix, [node.get(LEAF) as TermData, distance]);
        continue;
      }
      let row = firstRow;
      for (let pos = 0; pos < label.length; ++pos, ++row) {
        if (row >= rows) continue edges;
        const char = label[pos];
        const thisRow = columns * row;
        const previousRow = thisRow - columns;
        let minDistance = matrix[thisRow]!;
        const from = Math.max(0, row - maxDistance - 1);
        const to = Math.min(columns - 1, row + maxDistance);
        for (let column = from; column < to; ++column) {
          const different = char !== query[column] ? 1 : 0;
          const replace = matrix[previousRow + column]! + different;
          const remove = matrix[previousRow + column + 1]! + 1;
          const insert = matrix[thisRow + column]! + 1;
          const distance = (matrix[thisRow + column + 1] = Math.min(replace, remove, insert));
          if (distance < minDistance) minDistance = distance;
        }
        if (minDistance > maxDistance) continue edges;
      }
      walk(node.get(label) as RadixNode, row, prefix + label);
    }
  };
  walk(tree._tree, 1, "");
  return results;
}
