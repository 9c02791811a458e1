import type { ItemType, TreeItem } from "@velorn/shared";

/** The shape of an item that decides where it stands: enough to check parents and derive collections. */
export interface ItemPlace extends TreeItem {
  collectionId: string | null;
}

export type PlaceChange =
  | { op: "upsert"; id: string; type: ItemType; parentId: string | null; sortKey: string }
  | { op: "delete"; id: string };

/**
 * The workspace's tree as it stands once `changes` are applied: deletes reach the whole subtree below them,
 * and every item's collection follows from its parents (own id for a collection, none for an environment).
 */
export function endState(stored: ReadonlyMap<string, ItemPlace>, changes: readonly PlaceChange[]): Map<string, ItemPlace> {
  const places = new Map<string, ItemPlace>();
  for (const [id, place] of stored) places.set(id, { ...place });
  for (const change of changes) {
    if (change.op === "delete") {
      places.get(change.id)!.deleted = true;
    } else {
      const { id, type, parentId, sortKey } = change;
      places.set(id, { id, type, parentId, sortKey, deleted: false, collectionId: null });
    }
  }
  const deletedAbove = new Map<string, boolean>();
  const collectionOf = new Map<string, string | null>();
  for (const id of places.keys()) {
    resolve(places, id, deletedAbove, collectionOf);
  }
  for (const [id, place] of places) {
    place.deleted = deletedAbove.get(id)!;
    place.collectionId = collectionOf.get(id)!;
  }
  return places;
}

/** Walks up from `id` once, memoising deletion and collection; a parent cycle counts as no collection. */
function resolve(
  places: ReadonlyMap<string, ItemPlace>,
  id: string,
  deletedAbove: Map<string, boolean>,
  collectionOf: Map<string, string | null>,
): void {
  const chain: string[] = [];
  const onChain = new Set<string>();
  let cursor: string | null = id;
  let inheritedDeleted = false;
  let inheritedCollection: string | null = null;
  while (cursor !== null) {
    if (deletedAbove.has(cursor)) {
      inheritedDeleted = deletedAbove.get(cursor)!;
      inheritedCollection = collectionOf.get(cursor)!;
      break;
    }
    const place = places.get(cursor);
    if (!place || onChain.has(cursor)) break;
    chain.push(cursor);
    onChain.add(cursor);
    cursor = place.parentId;
  }
  for (let i = chain.length - 1; i >= 0; i--) {
    const place = places.get(chain[i]!)!;
    inheritedDeleted = inheritedDeleted || place.deleted;
    inheritedCollection = place.type === "collection" ? place.id : place.type === "environment" ? null : inheritedCollection;
    deletedAbove.set(place.id, inheritedDeleted);
    collectionOf.set(place.id, inheritedCollection);
  }
}
