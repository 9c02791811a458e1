import { ancestorsOf, itemSearchFields, parseSearchQuery, SEARCH_RESULT_LIMIT, type SearchIndex, type SearchKind, type WorkspaceItem } from "@velorn/shared";

/** One row of the palette: an item to open, with what it shows and the terms to highlight. */
export interface PaletteRow {
  id: string;
  kind: SearchKind;
  name: string;
  method: string;
  url: string;
  location: string;
  terms: string[];
}

export interface PaletteSection {
  title: string;
  rows: PaletteRow[];
}

export interface PaletteItems {
  get(id: string): WorkspaceItem | undefined;
  items: ReadonlyMap<string, WorkspaceItem>;
}

const nonEmptySections = (sections: PaletteSection[]) => sections.filter((section) => section.rows.length > 0);

/**
 * The hits of a typed query: containers first, then requests, each in rank order, except that a name
 * typed whole (in any case) comes first in its section: it is the one Enter is meant to open, whatever
 * longer names score for their URLs and places.
 */
export function queryRows(index: SearchIndex, query: string): PaletteSection[] {
  const typedName = parseSearchQuery(query).text.toLocaleLowerCase();
  const named: PaletteRow[] = [];
  const containers: PaletteRow[] = [];
  const requests: PaletteRow[] = [];
  for (const hit of index.search(query, SEARCH_RESULT_LIMIT)) {
    const location = hit.kind === "collection" ? "" : [hit.collectionName, hit.folderPath].filter((part) => part !== "").join(" / ");
    const row = { id: hit.id, kind: hit.kind, name: hit.name, method: hit.method, url: hit.url, location, terms: hit.queryTerms };
    (hit.name.toLocaleLowerCase() === typedName ? named : hit.kind === "request" ? requests : containers).push(row);
  }
  for (const row of named.reverse()) (row.kind === "request" ? requests : containers).unshift(row);
  return nonEmptySections([
    { title: "Collections & folders", rows: containers },
    { title: "Requests", rows: requests },
  ]);
}

function itemRow(workspace: PaletteItems, id: string): PaletteRow | null {
  const item = workspace.get(id);
  const fields = item ? itemSearchFields(item) : null;
  if (!fields) return null;
  const location = ancestorsOf(workspace.items, id)
    .reverse()
    .map((ancestor) => (ancestor.payload && "name" in ancestor.payload && typeof ancestor.payload.name === "string" ? ancestor.payload.name : ""))
    .join(" / ");
  return { id, ...fields, location, terms: [] };
}

const byName = new Intl.Collator();

/** What the palette offers before anything is typed: the recent requests, then the favourites by name. */
export function idleRows(workspace: PaletteItems, recentIds: readonly string[], favouriteIds: Iterable<string>): PaletteSection[] {
  const rowsOf = (ids: Iterable<string>) => [...ids].map((id) => itemRow(workspace, id)).filter((row) => row !== null);
  return nonEmptySections([
    { title: "Recent", rows: rowsOf(recentIds) },
    { title: "Favourites", rows: rowsOf(favouriteIds).sort((a, b) => byName.compare(a.name, b.name)) },
  ]);
}
