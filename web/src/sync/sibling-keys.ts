import { isOrderKey, keyBetween, type WorkspaceItem } from "@velorn/shared";

/** The longest sort key the server accepts from a client. */
export const MAX_SORT_KEY_LENGTH = 64;

export interface Placement {
  key: string;
  /** Siblings that need new keys so that the new key stays short, with those keys. */
  rekeyed: Array<{ item: WorkspaceItem; sortKey: string }>;
}

/**
 * A key for a new place at `index` among `siblings` (in order, without the item being placed).
 * Repeated inserts into one gap make keys ever longer; when the key would pass what the server takes,
 * the whole sibling list gets fresh, evenly spaced keys instead, and those siblings move to them. The
 * same happens when no key lies in the gap: two devices that appended to one folder before pulling
 * gave their items the same key, and another client may have stored a key that breaks the format.
 */
export function placeAt(siblings: readonly WorkspaceItem[], index: number): Placement {
  const key = keyInGap(siblings[index - 1]?.sortKey ?? null, siblings[index]?.sortKey ?? null);
  if (key !== null && key.length <= MAX_SORT_KEY_LENGTH) return { key, rekeyed: [] };
  const order = [...siblings.slice(0, index), null, ...siblings.slice(index)];
  const rekeyed: Placement["rekeyed"] = [];
  let previous: string | null = null;
  let placed = "";
  for (const sibling of order) {
    previous = keyBetween(previous, null);
    if (sibling === null) placed = previous;
    else if (sibling.sortKey !== previous) rekeyed.push({ item: sibling, sortKey: previous });
  }
  return { key: placed, rekeyed };
}

/**
 * `placeAt(siblings, siblings.length)`, looking only at the last sibling unless the siblings need new
 * keys: an import appends thousands of items to one folder, each after the one before.
 */
export function placeAtEnd(last: WorkspaceItem | undefined, siblings: () => readonly WorkspaceItem[]): Placement {
  const key = keyInGap(last?.sortKey ?? null, null);
  if (key !== null && key.length <= MAX_SORT_KEY_LENGTH) return { key, rekeyed: [] };
  const all = siblings();
  return placeAt(all, all.length);
}

/** A key between the two, or null when there is none to be had. */
function keyInGap(lower: string | null, upper: string | null): string | null {
  if (lower !== null && (!isOrderKey(lower) || lower === upper)) return null;
  if (upper !== null && !isOrderKey(upper)) return null;
  return keyBetween(lower, upper);
}
