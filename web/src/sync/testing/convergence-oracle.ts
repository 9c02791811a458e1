// What the convergence test holds true once the network has healed and every device has sent and
// pulled all it could.
//
// Each edit a device's user saves (an edit counts as saved once the device has written it to its
// file) leaves a mark in the item's content: the edit's label and the parent the item stands under
// after it. An edit builds on the content the device showed, so an item's content lists every
// edit it was built on, and a device that edits an item has seen exactly the edits whose marks it
// carries. "Keep mine" on a conflict builds on both sides the user was shown. A delete records the
// marks of everything it took away as the deleting device showed it: the edits its user saw go. An
// edit or delete the device made but died before telling saved is maybe saved: its writes may have
// reached the file, so it need not stand, but a delete of it that stood still took what its user saw.
//
// Then, with the server's items as they finally stand:
// - Every device holds the same live items as the server (type, parent, collection, sort key,
//   version, content), shows them in the same tree in the same order, and is idle with nothing left
//   to send.
// - Every saved edit is in the content of an item that the workspace shows (live, under live
//   parents up to its collection); or it was taken away by a delete whose user had seen it (and
//   that delete stood, or came back to its user as a conflict); or a
//   conflict offered it to a user, who was shown both sides (either choice then stands), or a
//   refusal of the server gave the user their version back with the reason. An edit is never
//   silently overwritten by one made without seeing it, nor dropped, nor hidden under a deleted
//   parent.
// - Every saved delete stands, unless a conflict offered the item to the deleting device afterwards.
// - Every shown item stands under the parent its last edit put it under: moves are not undone or
//   reordered.
import { buildItemTree, deepEqual } from "@velorn/shared";
import type { DeviceState, ItemState } from "./convergence-protocol";
import { labelOf, marksOf, orderOf, placedAsMarked } from "./convergence-protocol";

export interface SavedEdit {
  /** The edit's label, which its mark begins with. */
  label: string;
  device: string;
  step: number;
  itemId: string;
  what: string;
  /** The device died after making it, before it told it saved: it may or may not have reached the file. */
  maybe: boolean;
}

export interface SavedDelete {
  device: string;
  step: number;
  itemId: string;
  /** The marks of what the delete took away, as the device showed them. */
  seen: string[];
  what: string;
  /** As for an edit. */
  maybe: boolean;
}

/** A conflict offered to the device's user, or a refusal that gave them their version back. */
export interface Offer {
  kind: "conflict" | "refusal";
  device: string;
  /** The step after which the device told of it. */
  step: number;
  itemId: string;
  /** The marks of the user's side: what they were given back. */
  localMarks: string[];
}

export interface Journal {
  edits: SavedEdit[];
  deletes: SavedDelete[];
  offers: Offer[];
}

export interface FinalStates {
  server: ItemState[];
  devices: Array<{ name: string; state: DeviceState }>;
}

const COMPARED = ["type", "parentId", "collectionId", "sortKey", "version"] as const;

/** A failure as a readable sentence, and the item it is about. */
export interface Failure {
  text: string;
  itemId: string | null;
}

/** The failures; `label` names an item id in them. */
export function judgeConvergence(journal: Journal, final: FinalStates, label: (id: string) => string): Failure[] {
  const failures: Failure[] = [];
  const live = new Map(final.server.filter((item) => !item.deleted).map((item) => [item.id, item]));
  /** Live, and under live parents up to the top. */
  const shown = (item: ItemState): boolean => {
    let at = item;
    for (let hops = 0; hops <= 64; hops++) {
      if (at.parentId === null) return true;
      const parent = live.get(at.parentId);
      if (!parent) return false;
      at = parent;
    }
    return false;
  };
  const visible = [...live.values()].filter(shown);
  const serverOrder = orderOf(buildItemTree(final.server.filter((item) => item.type !== "environment")));
  const delivered = new Set(visible.flatMap((item) => marksOf(item).map(labelOf)));
  const seenBy = (marks: readonly string[], edit: SavedEdit) => marks.some((mark) => labelOf(mark) === edit.label);

  /** A delete stood, or a conflict put the item before the deleting user again, who chose. */
  const settled = (gone: SavedDelete) =>
    !live.has(gone.itemId) ||
    journal.offers.some((offer) => offer.kind === "conflict" && offer.device === gone.device && offer.itemId === gone.itemId && offer.step >= gone.step);

  for (const { name, state } of final.devices) {
    if (state.status !== "idle" || state.pending) {
      const text = `${name} did not settle: status ${state.status}${state.lastErrorCode ? ` (${state.lastErrorCode})` : ""}${state.pending ? ", changes pending" : ""}`;
      failures.push({ text, itemId: null });
    }
    failures.push(...differences(name, state.items, live, label));
    failures.push(...orderDifferences(name, state.order, serverOrder, label));
  }

  for (const edit of journal.edits) {
    if (edit.maybe || delivered.has(edit.label)) continue;
    if (journal.deletes.some((gone) => seenBy(gone.seen, edit) && settled(gone))) continue;
    if (journal.offers.some((offer) => seenBy(offer.localMarks, edit))) continue;
    const item = final.server.find((each) => each.id === edit.itemId);
    const where = !item ? "the server never had the item" : item.deleted ? "the item is deleted" : !shown(item) ? "the item is under a deleted parent" : `the item holds ${marksOf(item).map(labelOf).join(" ") || "no edits"}`;
    const text = `edit ${edit.label} (step ${edit.step}, ${edit.what}) saved on ${edit.device} is lost: ${where}, and no delete, conflict or refusal showed it to a user`;
    failures.push({ text, itemId: edit.itemId });
  }

  for (const gone of journal.deletes) {
    if (gone.maybe || settled(gone)) continue;
    const text = `delete of ${label(gone.itemId)} (step ${gone.step}) saved on ${gone.device} did not stand, and no conflict offered the item to ${gone.device}`;
    failures.push({ text, itemId: gone.itemId });
  }

  for (const item of visible) {
    if (placedAsMarked(item)) continue;
    const text = `${label(item.id)} stands under ${item.parentId === null ? "the root" : label(item.parentId)}, not where its last edit ${labelOf(marksOf(item).at(-1)!)} put it`;
    failures.push({ text, itemId: item.id });
  }
  return failures;
}

/** Each parent whose children the device shows in another order than the server's tree, or not at all. */
function orderDifferences(name: string, order: Record<string, string[]>, server: Record<string, string[]>, label: (id: string) => string): Failure[] {
  const found: Failure[] = [];
  const listed = (ids: string[] | undefined) => (ids ?? []).map(label).join(" ") || "nothing";
  for (const parent of new Set([...Object.keys(server), ...Object.keys(order)])) {
    const [here, there] = [order[parent], server[parent]];
    if (deepEqual(here ?? [], there ?? [])) continue;
    const under = parent === "" ? "the root" : label(parent);
    found.push({ text: `${name} shows under ${under} ${listed(here)}, the server ${listed(there)}`, itemId: parent === "" ? null : parent });
  }
  return found;
}

/** How one device's live items differ from the server's: an item missing, extra or unlike. */
function differences(name: string, items: ItemState[], server: Map<string, ItemState>, label: (id: string) => string): Failure[] {
  const here = new Map(items.filter((item) => !item.deleted).map((item) => [item.id, item]));
  const found: Failure[] = [];
  for (const [id, item] of server) {
    const mine = here.get(id);
    if (!mine) {
      found.push({ text: `${name} lacks ${label(id)}, which the server holds`, itemId: id });
      continue;
    }
    const unlike = COMPARED.filter((field) => mine[field] !== item[field]).map((field) => `${field} ${String(mine[field])} here, ${String(item[field])} on the server`);
    if (!deepEqual(mine.payload, item.payload)) unlike.push(`content ${marksOf(mine).map(labelOf).join(" ")} here, ${marksOf(item).map(labelOf).join(" ")} on the server`);
    if (unlike.length > 0) found.push({ text: `${name} differs from the server on ${label(id)}: ${unlike.join("; ")}`, itemId: id });
  }
  for (const id of here.keys()) if (!server.has(id)) found.push({ text: `${name} shows ${label(id)}, which the server holds deleted or not at all`, itemId: id });
  return found;
}
