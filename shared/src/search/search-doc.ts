import type { WorkspaceItem } from "../schemas/workspace-item";

export type SearchKind = "collection" | "folder" | "request";

/** What the search index holds of one collection, folder or request. */
export interface SearchDoc {
  id: string;
  kind: SearchKind;
  name: string;
  method: string;
  url: string;
  /** The URL's pieces, lower-cased and joined with single blanks. */
  urlTokens: string;
  collectionName: string;
  /** Names of the folders above the item, outermost first, joined with " / ". */
  folderPath: string;
}

/** The fields whose change means the indexed document must be replaced. */
export const INDEXED_DOC_FIELDS = ["kind", "name", "method", "url", "collectionName", "folderPath"] as const;

const SEARCHABLE_KINDS: ReadonlySet<string> = new Set<SearchKind>(["collection", "folder", "request"]);
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;
const URL_SEPARATORS = /[\s/.?&=\-:#{}]+/;
/** Line breaks, Unicode separators and punctuation: what splits every field but the URL's. */
const WORD_SEPARATORS = /[\n\r\p{Z}\p{P}]+/u;

export function searchWordTokens(text: string): string[] {
  return text.split(WORD_SEPARATORS).filter((token) => token !== "");
}

/** The URL as typed and, when it names a scheme, without it, so that "host/path" finds it too. */
export function urlFieldTokens(url: string): string[] {
  const trimmed = url.trim();
  if (trimmed === "") return [];
  const withoutScheme = trimmed.replace(SCHEME, "");
  return withoutScheme === trimmed ? [trimmed] : [trimmed, withoutScheme];
}

/** {{baseUrl}}/users/:id gives "baseurl users id". */
export function urlTokensText(url: string): string {
  return url
    .trim()
    .replace(SCHEME, "")
    .toLowerCase()
    .split(URL_SEPARATORS)
    .filter((piece) => piece !== "")
    .join(" ");
}

const textField = (payload: WorkspaceItem["payload"], field: string): string => {
  const value = payload ? (payload as Record<string, unknown>)[field] : undefined;
  return typeof value === "string" ? value : "";
};

const isReadable = (item: WorkspaceItem) => item.payload !== null && item.decodeError === undefined;

/** What an item shows of itself in search; nothing for an item that search does not cover. */
export function itemSearchFields(item: WorkspaceItem): Pick<SearchDoc, "kind" | "name" | "method" | "url"> | null {
  if (item.deleted || !SEARCHABLE_KINDS.has(item.type) || !isReadable(item)) return null;
  const kind = item.type as SearchKind;
  const name = textField(item.payload, "name");
  if (kind !== "request") return { kind, name, method: "", url: "" };
  return { kind, name, method: textField(item.payload, "method").toUpperCase() || "GET", url: textField(item.payload, "url") };
}

interface Place {
  collectionName: string;
  folderPath: string[];
}

/**
 * Where each item sits: the collection its parent chain reaches and the folders on the way. The chain
 * must pass only through live items; a missing or deleted link, or a cycle, leaves the item unplaced.
 * Places are shared along a chain, so a workspace is walked once however deep its folders go.
 */
class PlaceFinder {
  private readonly places = new Map<string, Place | null>();

  constructor(private readonly items: ReadonlyMap<string, WorkspaceItem>) {}

  /** The place of the item whose own chain starts at `parentId`. */
  below(parentId: string | null): Place | null {
    if (parentId === null) return null;
    const chain: WorkspaceItem[] = [];
    const onChain = new Set<string>();
    let found: Place | null | undefined;
    for (let id: string | null = parentId; found === undefined; ) {
      if (id === null || onChain.has(id)) found = null;
      else if (this.places.has(id)) found = this.places.get(id)!;
      else {
        const item = this.items.get(id);
        if (!item || item.deleted) found = null;
        else if (item.type === "collection") {
          found = { collectionName: textField(item.payload, "name"), folderPath: [] };
          this.places.set(id, found);
        } else {
          chain.push(item);
          onChain.add(id);
          id = item.parentId;
        }
      }
    }
    // Fill the walked links from the top down: each one's place is its parent's plus itself.
    let place = found;
    for (const item of chain.reverse()) {
      if (place !== null) {
        const own = item.type === "folder" ? [textField(item.payload, "name")] : [];
        place = { collectionName: place.collectionName, folderPath: [...place.folderPath, ...own] };
      }
      this.places.set(item.id, place);
    }
    return place;
  }
}

/** The item's document, placed by `places`; null for an item that search does not cover or that hangs from nothing. */
function searchDocOf(item: WorkspaceItem, places: PlaceFinder): SearchDoc | null {
  const fields = itemSearchFields(item);
  if (fields === null) return null;
  if (fields.kind === "collection") return { id: item.id, ...fields, urlTokens: "", collectionName: fields.name, folderPath: "" };
  const place = places.below(item.parentId);
  if (place === null) return null;
  return {
    id: item.id,
    ...fields,
    urlTokens: urlTokensText(fields.url),
    collectionName: place.collectionName,
    folderPath: place.folderPath.join(" / "),
  };
}

/** One document per searchable item: live collections, folders and requests with a readable payload. */
export function buildSearchDocs(items: Iterable<WorkspaceItem>): Map<string, SearchDoc> {
  const byId = new Map<string, WorkspaceItem>();
  for (const item of items) byId.set(item.id, item);
  const places = new PlaceFinder(byId);
  const docs = new Map<string, SearchDoc>();
  for (const item of byId.values()) {
    const doc = searchDocOf(item, places);
    if (doc) docs.set(item.id, doc);
  }
  return docs;
}

/**
 * What makes the document of one item as it stands in `items`, null for an item with none: the
 * places it walks are kept between calls, so items taken one by one cost no more than all at once.
 */
export function searchDocMaker(items: ReadonlyMap<string, WorkspaceItem>): (id: string) => SearchDoc | null {
  const places = new PlaceFinder(items);
  return (id) => {
    const item = items.get(id);
    return item ? searchDocOf(item, places) : null;
  };
}

export function sameIndexedFields(a: SearchDoc, b: SearchDoc): boolean {
  return INDEXED_DOC_FIELDS.every((field) => a[field] === b[field]);
}
