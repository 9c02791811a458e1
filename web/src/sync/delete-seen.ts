import { descendantsOf, type ItemOp, type WorkspaceItem } from "@velorn/shared";
import type { ItemMap } from "./item-map";

/** What judging a delete's pulled position reads of the engine. */
export interface SeenSource {
  items: ItemMap;
  confirmed: ReadonlyMap<string, WorkspaceItem>;
  /** Whether the server state is one this device's own operation made (the server answered it with it). */
  isOwn(state: WorkspaceItem): boolean;
}

/**
 * The change position a delete tells the server its user had seen, as they delete: what the device
 * had pulled to, but below the newest state of any item shown under it whose waiting edit hides a
 * newer server state (the user sees their own edit, not that one), so that the server raises the
 * conflict rather than take away a version nobody here was shown.
 */
export function seenAtDelete(source: SeenSource, shownBelow: readonly WorkspaceItem[], pulledTo: number): number {
  let seen = pulledTo;
  for (const shown of shownBelow) {
    const confirmed = source.confirmed.get(shown.id);
    if (confirmed && !confirmed.deleted && confirmed.version > shown.version) seen = Math.min(seen, confirmed.seq - 1);
  }
  return Math.max(0, seen);
}

/**
 * The delete as it goes out, its pulled position raised to `pulledTo` when everything live below the
 * item that changed in between changed by this device's own operations: the user made those, and
 * with the position of the moment they deleted, the server would refuse the delete for them. Anything
 * else that changed below in between (another device's edit, an item moved in) keeps the position
 * where it was, and the server answers with the conflict. Below means below in either the tree shown
 * here or the server's, as far as this device knows it.
 */
export function raisedSeen(source: SeenSource, op: ItemOp, pulledTo: number): ItemOp {
  if (op.op !== "delete" || op.seenSeq === undefined || op.seenSeq >= pulledTo) return op;
  const from = op.seenSeq;
  const below = new Set([...descendantsOf(source.items.all(), op.id), ...descendantsOf([...source.confirmed.values()], op.id)].map((item) => item.id));
  for (const id of below) {
    const state = source.confirmed.get(id);
    if (state && !state.deleted && state.seq > from && !source.isOwn(state)) return op;
  }
  return { ...op, seenSeq: pulledTo };
}
