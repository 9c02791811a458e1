import { descendantsOf, type ItemOp, type WorkspaceItem } from "@velorn/shared";
import type { ItemMap } from "./item-map";

/** What judging a delete's pulled position reads of the engine. */
export interface SeenSource {
  items: ItemMap;
  confirmed: ReadonlyMap<string, WorkspaceItem>;
  /** Whether the server state is one this device's own operation made (the server answered it with it). */
  isOwn(state: WorkspaceItem): boolean;
  /** The newest position of a state this device's own operation made, as far as it recorded them; 0 for none. */
  newestOwn(): number;
  /** The position a waiting delete of the item carries; undefined when none waits. */
  waitingDeleteSeen(id: string): number | undefined;
}

/**
 * The change position a delete tells the server its user had seen, as they delete: what the device
 * had pulled to, but below the newest state of any item under it whose waiting edit or delete hides a
 * newer server state (the user sees their own edit, not that one), so that the server raises the
 * conflict rather than take away a version nobody here was shown. Under it means in either tree: an
 * item this device deleted or moved away still stands there on the server, which the delete would
 * take it with.
 */
export function seenAtDelete(source: SeenSource, id: string, pulledTo: number): number {
  const trees = treesBelow(source, id);
  let seen = pulledTo;
  for (const below of belowInEither(trees)) {
    const shown = source.items.any(below);
    if (shown) seen = Math.min(seen, hiddenSince(source, shown), hiddenByDeleteAbove(source, shown, id));
  }
  for (const away of movedAwayBelow(source, trees)) seen = Math.min(seen, away.seq - 1);
  return Math.max(0, seen);
}

/**
 * The items below the item on the server, as far as this device knows it, that its tree shows
 * elsewhere: a waiting move took them out. Should that move be refused, the delete would take them
 * on the server though the user never saw them go with it; below their state, the server answers
 * with the conflict instead.
 */
function movedAwayBelow(source: SeenSource, { shown, server }: TreesBelow): WorkspaceItem[] {
  return server.filter((state) => !state.deleted && !shown.has(state.id) && source.items.live(state.id) !== undefined);
}

/**
 * Just below the item's server state when it came after the position of a waiting delete of a folder
 * between it and `top`: it came below a folder the user had deleted, which the tree does not show;
 * infinite when no such delete hides it.
 */
function hiddenByDeleteAbove(source: SeenSource, shown: WorkspaceItem, top: string): number {
  const confirmed = source.confirmed.get(shown.id);
  if (!confirmed || confirmed.deleted || source.isOwn(confirmed)) return Infinity;
  const passed = new Set<string>();
  for (let above = shown.parentId; above !== null && above !== top && !passed.has(above); above = source.items.any(above)?.parentId ?? null) {
    passed.add(above);
    const position = source.waitingDeleteSeen(above);
    if (position !== undefined && confirmed.seq > position) return confirmed.seq - 1;
  }
  return Infinity;
}

/** Just below the newer server state a waiting edit of the item hides from the user; infinite when none does. */
function hiddenSince(source: SeenSource, shown: WorkspaceItem): number {
  const confirmed = source.confirmed.get(shown.id);
  return confirmed && !confirmed.deleted && confirmed.version > shown.version ? confirmed.seq - 1 : Infinity;
}

/**
 * The delete as it goes out, its pulled position raised to `pulledTo` when everything live below the
 * item that changed in between changed by this device's own operations: the user made those, and
 * with the position of the moment they deleted, the server would refuse the delete for them. Anything
 * else that changed below in between (another device's edit, an item moved in) keeps the position
 * where it was, and the server answers with the conflict.
 */
export function raisedSeen(source: SeenSource, op: ItemOp, pulledTo: number): ItemOp {
  if (op.op !== "delete" || op.seenSeq === undefined || op.seenSeq >= pulledTo) return op;
  return onlyOwnChangesBelow(source, op, op.seenSeq) ? { ...op, seenSeq: pulledTo } : op;
}

/**
 * Whether the delete should wait for a pull before it goes: nothing another device changed below it
 * is known, but a state this device's own operation made lies beyond what it pulled (the pull after
 * their batch failed, or a restart came first), and a position can be raised only to what was
 * pulled, since another device may have changed something below in between.
 */
export function awaitsPull(source: SeenSource, op: ItemOp, pulledTo: number): boolean {
  if (op.op !== "delete" || op.seenSeq === undefined || source.newestOwn() <= pulledTo) return false;
  return onlyOwnChangesBelow(source, op, op.seenSeq);
}

/**
 * The lowest position a delete can be judged from, one waiting or one made from now on: what was
 * pulled, what waiting deletes carry (`seen`, with the uncommitted ones), and where `seenAtDelete`
 * would go below it for a newer state a waiting edit hides (`edited`: the ids edits wait on). A state
 * that comes later has a later position than what was pulled.
 */
export function lowestJudged(source: SeenSource, waiting: Iterable<ItemOp>, edited: Iterable<string>, seen: Iterable<number>, pulledTo: number): number {
  let lowest = pulledTo;
  for (const op of waiting) if (op.op === "delete" && op.seenSeq !== undefined) lowest = Math.min(lowest, op.seenSeq);
  for (const position of seen) lowest = Math.min(lowest, position);
  for (const id of edited) {
    const shown = source.items.any(id);
    if (shown) lowest = Math.min(lowest, hiddenSince(source, shown));
  }
  return Math.max(0, lowest);
}

/**
 * Whether everything live below the item that changed after `from` changed by this device's own
 * operations.
 */
function onlyOwnChangesBelow(source: SeenSource, op: ItemOp, from: number): boolean {
  for (const id of belowInEither(treesBelow(source, op.id))) {
    const state = source.confirmed.get(id);
    if (state && !state.deleted && state.seq > from && !source.isOwn(state)) return false;
  }
  return true;
}

/** What lies below an item: the ids in the tree shown here, and the states in the server's as far as this device knows it. */
interface TreesBelow {
  shown: Set<string>;
  server: WorkspaceItem[];
}

function treesBelow(source: SeenSource, id: string): TreesBelow {
  return { shown: new Set(source.items.allBelow(id).map((item) => item.id)), server: descendantsOf([...source.confirmed.values()], id) };
}

/** The ids below the item in either tree. */
function belowInEither({ shown, server }: TreesBelow): Set<string> {
  return new Set([...shown, ...server.map((state) => state.id)]);
}
