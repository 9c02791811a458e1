// What the user changed in an unsaved document, measured at the top level of the payload from the
// saved state their edit started from (its origin). The item may have moved on since, through
// another member's change; only the user's own fields then go on top of it.
import { deepEqual } from "@velorn/shared";

type Document = object;

export interface DraftChanges {
  /** The top-level fields the user changed, with the user's values; a field the user removed is undefined. */
  patch: Record<string, unknown>;
  /** The changed fields that the current item holds at a third value: someone else changed them too. */
  clashes: string[];
}

const field = (document: Document, key: string): unknown => (document as Record<string, unknown>)[key];

export function draftChanges(origin: Document, draft: Document, current: Document): DraftChanges {
  const patch: Record<string, unknown> = {};
  const clashes: string[] = [];
  for (const key of new Set([...Object.keys(origin), ...Object.keys(draft)])) {
    const mine = field(draft, key);
    if (deepEqual(field(origin, key), mine)) continue;
    patch[key] = mine;
    const theirs = field(current, key);
    if (!deepEqual(theirs, field(origin, key)) && !deepEqual(theirs, mine)) clashes.push(key);
  }
  return { patch, clashes };
}

/** `current` with `patch` on top: the fields the user changed take the user's values, the rest the newer ones. */
export function withPatch<T extends Document>(current: T, patch: Record<string, unknown>): T {
  const next = { ...current } as Record<string, unknown>;
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return next as T;
}

/**
 * The draft moved onto the current item: the document to show and save, and the origin it builds on
 * from now on. A clashing field keeps its old origin, so that it still counts as changed on both sides.
 */
export function rebaseDraft<T extends Document>(origin: T, draft: T, current: T): { document: T; origin: T } {
  const { patch, clashes } = draftChanges(origin, draft, current);
  const kept: Record<string, unknown> = {};
  for (const key of clashes) kept[key] = field(origin, key);
  return { document: withPatch(current, patch), origin: withPatch(current, kept) };
}
