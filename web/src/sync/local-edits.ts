import {
  copyName,
  newEntityId,
  payloadSchemas,
  validateParent,
  type ItemOp,
  type ItemPayload,
  type ItemType,
  type ParentRefusal,
  type SealedItemState,
  type WorkspaceItem,
  type WorkspaceItemDto,
} from "@velorn/shared";
import type { ItemMap } from "./item-map";
import { takenBy } from "./delete-taken";
import { placeAt, placeAtEnd, type Placement } from "./sibling-keys";

/** What this device shows of an item as its user's own: an edit of theirs that waits, or a state the server made of one. */
export interface OwnHere {
  waits(id: string): boolean;
  state(id: string): boolean;
}

/**
 * The user's changes to the item map: each changes the items at once and marks the ones that
 * became operations as dirty, for the engine to commit.
 */
export class LocalEdits {
  constructor(
    private readonly workspaceId: string,
    private readonly userId: string,
    private readonly items: ItemMap,
    private readonly dirty: Set<string>,
    /** Milliseconds since the epoch. */
    private readonly now: () => number,
    /** Told of each item an edit is about to change. */
    private readonly beforeEdit: (id: string) => void = () => undefined,
  ) {}

  /** Placed before every root collection. */
  createCollection(name: string): WorkspaceItem {
    const payload = payloadSchemas.collection.parse({ name });
    const item = this.newItem("collection", null, this.placeAmong(this.items.siblingsOf({ type: "collection", parentId: null }), 0), payload);
    this.touch(item);
    return item;
  }

  createRequest(parentId: string, fields: Record<string, unknown> = {}): WorkspaceItem {
    const payload = payloadSchemas.request.parse(fields);
    const item = this.placeNew("request", parentId, payload);
    return item;
  }

  createFolder(parentId: string, name = "New Folder"): WorkspaceItem | null {
    if (validateParent(this.items.chainFrom(parentId), { id: "", type: "folder" }, parentId) !== null) return null;
    const item = this.placeNew("folder", parentId, payloadSchemas.folder.parse({ name }));
    return item;
  }

  createItem(type: ItemType, parentId: string | null, fields: Record<string, unknown> = {}): WorkspaceItem | null {
    if (validateParent(this.items.chainFrom(parentId), { id: "", type }, parentId) !== null) return null;
    const item = this.placeNew(type, parentId, payloadSchemas[type].parse(fields) as ItemPayload);
    return item;
  }

  move(id: string, newParentId: string | null, beforeId: string | null): ParentRefusal | null {
    const item = this.items.live(id);
    if (!item || item.decodeError !== undefined) return "invalid_parent";
    const refusal = validateParent(this.items.all(), item, newParentId);
    if (refusal !== null) return refusal;
    const siblings = this.items.siblingsOf({ type: item.type, parentId: newParentId }).filter((each) => each.id !== id);
    const found = beforeId === null ? -1 : siblings.findIndex((each) => each.id === beforeId);
    const sortKey = this.placeAmong(siblings, found === -1 ? siblings.length : found);
    const collectionId = this.items.collectionIdFor(item.type, item.id, newParentId);
    if (collectionId !== item.collectionId) {
      for (const below of this.items.allBelow(id)) this.items.set({ ...below, collectionId });
    }
    this.touch({ ...item, parentId: newParentId, sortKey, collectionId });
    return null;
  }

  duplicate(id: string): WorkspaceItem | null {
    const source = this.items.live(id);
    if (!source || !source.payload || source.decodeError !== undefined) return null;
    // Right after the source: between it and its next sibling.
    const siblings = this.items.siblingsOf(source);
    const topKey = this.placeAmong(siblings, siblings.findIndex((each) => each.id === id) + 1);
    const copies = new Map<string, string>();
    let top: WorkspaceItem | null = null;
    const queue: WorkspaceItem[] = [source];
    for (let original = queue.shift(); original; original = queue.shift()) {
      if (!original.payload) continue;
      const isTop = original === source;
      const parentId = isTop ? source.parentId : copies.get(original.parentId!)!;
      const payload = structuredClone(original.payload) as ItemPayload & { name?: string };
      if (isTop && typeof payload.name === "string") payload.name = copyName(payload.name);
      const copy = this.newItem(original.type, parentId, isTop ? topKey : original.sortKey, payload);
      copies.set(original.id, copy.id);
      this.touch(copy);
      top ??= copy;
      queue.push(...this.items.orderedChildren(original.id));
    }
    return top;
  }

  /** False when there is no live, readable item to change. */
  updatePayload(id: string, payload: ItemPayload): boolean {
    const item = this.items.live(id);
    if (!item || item.decodeError !== undefined) return false;
    this.touch({ ...item, payload: payloadSchemas[item.type].parse(payload) as ItemPayload });
    return true;
  }

  /** The items deleted with it, or null when there is no live item. */
  remove(id: string): WorkspaceItem[] | null {
    const item = this.items.live(id);
    if (!item) return null;
    const below = this.markDeleted(item);
    this.dirty.add(id);
    return below;
  }

  /**
   * The user's version of an item someone else deleted, as a new item: where it was when its parent
   * is live, else at the top of its collection, else in a collection of its own. Null for an item
   * that can live nowhere else (an example whose request is gone).
   */
  recreate(deleted: WorkspaceItem, payload: ItemPayload): WorkspaceItem | null {
    const parsed = payloadSchemas[deleted.type].parse(payload) as ItemPayload;
    if (deleted.parentId === null) return this.placeNew(deleted.type, null, parsed);
    if (this.items.live(deleted.parentId)) {
      const siblings = this.items.siblingsOf(deleted);
      const at = siblings.findIndex((each) => each.sortKey > deleted.sortKey);
      const item = this.newItem(deleted.type, deleted.parentId, this.placeAmong(siblings, at === -1 ? siblings.length : at), parsed);
      this.touch(item);
      return item;
    }
    if (deleted.type === "example") return null;
    const collectionId = this.items.collectionIdFor(deleted.type, deleted.id, deleted.parentId);
    const collection = collectionId === null ? undefined : this.items.live(collectionId);
    const home = collection ?? this.createCollection((parsed as { name?: string }).name ?? "Recovered");
    const item = this.newItem(deleted.type, home.id, this.placeAmong(this.items.siblingsOf({ type: deleted.type, parentId: home.id }), 0), parsed);
    this.touch(item);
    return item;
  }

  private placeNew(type: ItemType, parentId: string | null, payload: ItemPayload): WorkspaceItem {
    const place = { type, parentId };
    const sortKey = this.keyFrom(placeAtEnd(this.items.lastSiblingOf(place), () => this.items.siblingsOf(place)));
    const item = this.newItem(type, parentId, sortKey, payload);
    this.touch(item);
    return item;
  }

  private placeAmong(siblings: readonly WorkspaceItem[], index: number): string {
    return this.keyFrom(placeAt(siblings, index));
  }

  /** The placement's key; siblings that have to move to keep keys short are touched as moves. */
  private keyFrom({ key, rekeyed }: Placement): string {
    for (const { item, sortKey } of rekeyed) {
      if (item.payload && item.decodeError === undefined) this.touch({ ...item, sortKey });
    }
    return key;
  }

  nowIso(): string {
    return new Date(this.now()).toISOString();
  }

  private newItem(type: ItemType, parentId: string | null, sortKey: string, payload: ItemPayload): WorkspaceItem {
    const id = newEntityId(this.now());
    return {
      id,
      workspaceId: this.workspaceId,
      type,
      parentId,
      collectionId: this.items.collectionIdFor(type, id, parentId),
      sortKey,
      payload,
      version: 0,
      seq: 0,
      deleted: false,
      updatedAt: this.nowIso(),
      updatedBy: this.userId,
    };
  }

  private touch(item: WorkspaceItem): void {
    this.beforeEdit(item.id);
    this.items.set({ ...item, updatedAt: this.nowIso(), updatedBy: this.userId });
    this.dirty.add(item.id);
  }

  /**
   * A stored operation applied again as the local edit it was, after a restart; `decode` opens the
   * item it rebuilds, whose envelope is made for the state the operation gives it. A rebuilt item that
   * does not open leaves an item this device holds as it is. The item shows the version the operation
   * was built on, as it did when the user made the edit: a pull may have stored a newer state since,
   * which the waiting edit hides from the user. A delete takes again what it took (see `takeAgain`).
   */
  replay(op: ItemOp, createdAt: string, decode: (dto: WorkspaceItemDto, sealedFor: SealedItemState) => WorkspaceItem, own: OwnHere): void {
    const existing = this.items.any(op.id);
    if (op.op === "delete") {
      if (existing) this.takeAgain({ ...existing, version: op.baseVersion }, op, own);
      return;
    }
    const rebuilt = decode({
      id: op.id,
      workspaceId: this.workspaceId,
      type: op.type,
      parentId: op.parentId,
      collectionId: this.items.collectionIdFor(op.type, op.id, op.parentId),
      sortKey: op.sortKey,
      payload: op.payload,
      version: op.baseVersion,
      seq: existing?.seq ?? 0,
      deleted: false,
      updatedAt: createdAt,
      updatedBy: this.userId,
    }, { version: op.baseVersion + 1, parentId: op.parentId });
    if (rebuilt.decodeError !== undefined && existing) return;
    this.items.set(rebuilt);
  }

  /**
   * A waiting delete read back: it takes again what it took below the item then, but not what a state
   * pulled since changed (another device moved a folder out, or renamed it), which showed as it came,
   * with what lies below it, as a restored folder gives back what went with it; what the user's own
   * waiting edit holds stays taken while it lies below the deleted item, out of their sight. What this
   * device shows as its user's own (an edit that waits, or a state the server made of one) it had
   * shown them then too. A delete stored without what it took takes what its user could have seen:
   * states up to the position it carries, and their own.
   */
  private takeAgain(item: WorkspaceItem, op: Extract<ItemOp, { op: "delete" }>, own: OwnHere): void {
    const taken = takenBy(op);
    if (!taken) {
      const { seenSeq } = op;
      this.markDeleted(item, seenSeq === undefined ? undefined : (below) => below.seq <= seenSeq || own.waits(below.id) || own.state(below.id));
      return;
    }
    const ids = new Set(taken.ids);
    const again = new Set<string>();
    // Parents come before their children here. A folder deleted since gives nothing back below it.
    for (const below of this.items.allBelow(item.id)) {
      if (!ids.has(below.id)) continue;
      const unchangedAbove = below.parentId === item.id || again.has(below.parentId!) || this.items.any(below.parentId!)?.deleted === true;
      const unchanged = below.seq <= taken.pulledTo || own.state(below.id);
      if (own.waits(below.id) || (unchangedAbove && unchanged)) again.add(below.id);
    }
    for (const id of again) {
      const below = this.items.any(id)!;
      if (!below.deleted) this.items.set({ ...below, deleted: true });
    }
    this.items.set({ ...item, deleted: true, updatedAt: this.nowIso(), updatedBy: this.userId });
  }

  /**
   * The item and its live subtree deleted in memory; only the item itself becomes an operation.
   * What waits below a folder that is deleted already (by another device) is not touched: the user
   * could not see it, so it goes on to the server, which refuses it with an event that keeps it.
   * Returns the items deleted below it; `seen` leaves out what the user could not have seen there.
   */
  markDeleted(item: WorkspaceItem, seen?: (below: WorkspaceItem) => boolean): WorkspaceItem[] {
    const below = this.items.liveBelow(item.id, seen);
    for (const each of below) this.items.set({ ...each, deleted: true });
    this.items.set({ ...item, deleted: true, updatedAt: this.nowIso(), updatedBy: this.userId });
    return below;
  }
}
