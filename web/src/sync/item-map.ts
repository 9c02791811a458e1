import { compareSiblings, type ItemType, type WorkspaceItem } from "@velorn/shared";

export type Sibling = Pick<WorkspaceItem, "type" | "parentId">;

/** The group an item orders within: its parent, or at the root its type. */
function siblingGroup(place: Sibling): string {
  return place.parentId ?? `root:${place.type}`;
}

/**
 * A workspace's items on this device, deleted ones too, with an index of each parent's children so
 * that listing a folder does not scan the whole workspace.
 */
export class ItemMap {
  private items = new Map<string, WorkspaceItem>();
  /** Parent id (null: the root) to the ids of items under it, deleted ones too. */
  private childIds = new Map<string | null, Set<string>>();
  /**
   * Sibling group to the id of its last live item, where known: appending to a folder of thousands
   * then needs no pass over the folder. An entry goes when its item changes in a way that may give
   * the group another last item; the next look finds it again.
   */
  private lastIds = new Map<string, string>();
  private changes = 0;

  /** Counts the changes made: equal counts, the same items. */
  get revision(): number {
    return this.changes;
  }

  /** The item as held, deleted or not. */
  any(id: string): WorkspaceItem | undefined {
    return this.items.get(id);
  }

  live(id: string): WorkspaceItem | undefined {
    const item = this.items.get(id);
    return item && !item.deleted ? item : undefined;
  }

  children(parentId: string | null): WorkspaceItem[] {
    const children: WorkspaceItem[] = [];
    for (const id of this.childIds.get(parentId) ?? []) {
      const item = this.items.get(id);
      if (item && !item.deleted) children.push(item);
    }
    return children;
  }

  orderedChildren(parentId: string | null): WorkspaceItem[] {
    return this.children(parentId).sort(compareSiblings);
  }

  /** Every item below the item, deleted ones and what lies below them too, each after its parent. */
  allBelow(id: string): WorkspaceItem[] {
    const below: WorkspaceItem[] = [];
    const seen = new Set([id]);
    const pending = [...(this.childIds.get(id) ?? [])];
    for (let childId = pending.pop(); childId !== undefined; childId = pending.pop()) {
      const item = this.items.get(childId);
      if (!item || seen.has(childId)) continue;
      seen.add(childId);
      below.push(item);
      pending.push(...(this.childIds.get(childId) ?? []));
    }
    return below;
  }

  /**
   * The live items below the item that hang from it through live items only: the subtree the user
   * sees under it. What lies below an item deleted already is not in it, nor an item `through` leaves
   * out, with everything below it.
   */
  liveBelow(id: string, through: (item: WorkspaceItem) => boolean = () => true): WorkspaceItem[] {
    const below: WorkspaceItem[] = [];
    const seen = new Set([id]);
    const pending = this.children(id);
    for (let item = pending.pop(); item; item = pending.pop()) {
      if (seen.has(item.id) || !through(item)) continue;
      seen.add(item.id);
      below.push(item);
      pending.push(...this.children(item.id));
    }
    return below;
  }

  /** The live siblings an item at this place orders against: at the root, only those of its type. */
  siblingsOf(place: Sibling): WorkspaceItem[] {
    const siblings = this.orderedChildren(place.parentId);
    return place.parentId === null ? siblings.filter((each) => each.type === place.type) : siblings;
  }

  /** The last of `siblingsOf(place)`, without ordering the others. */
  lastSiblingOf(place: Sibling): WorkspaceItem | undefined {
    const group = siblingGroup(place);
    const known = this.lastIds.get(group);
    if (known !== undefined) return this.items.get(known);
    let last: WorkspaceItem | undefined;
    for (const item of this.children(place.parentId)) {
      if (place.parentId === null && item.type !== place.type) continue;
      if (!last || compareSiblings(item, last) > 0) last = item;
    }
    if (last) this.lastIds.set(group, last.id);
    return last;
  }

  /**
   * The live parent and its live ancestors: all that the parent rules look at for a new item, which
   * has nothing below it. Checking a new item against these alone keeps an import of thousands of
   * items from scanning the whole workspace for each one.
   */
  chainFrom(parentId: string | null): WorkspaceItem[] {
    const chain: WorkspaceItem[] = [];
    const seen = new Set<string>();
    for (let id = parentId; id !== null && !seen.has(id); ) {
      const item = this.live(id);
      if (!item) break;
      chain.push(item);
      seen.add(id);
      id = item.parentId;
    }
    return chain;
  }

  /**
   * The collection an item of `type` placed under `parentId` belongs to: the root collection its parent
   * chain (deleted items too) leads to. Not the parent's `collectionId`, which for a server state is
   * a field the server sets outside the envelopes.
   */
  collectionIdFor(type: ItemType, id: string, parentId: string | null): string | null {
    if (type === "collection") return id;
    let top: WorkspaceItem | undefined;
    const seen = new Set<string>();
    for (let at = parentId; at !== null && !seen.has(at); ) {
      const item = this.items.get(at);
      if (!item) break;
      seen.add(at);
      top = item;
      at = item.parentId;
    }
    return top?.type === "collection" && top.parentId === null ? top.id : null;
  }

  get size(): number {
    return this.items.size;
  }

  /**
   * Takes over the items of `gathered` whole, in one step however many there are, while this map holds
   * none: the same as setting each of them here in turn. `gathered` is not to be used after.
   */
  takeOver(gathered: ItemMap): void {
    if (this.items.size > 0) throw new Error("only an empty item map takes over another's items");
    this.items = gathered.items;
    this.childIds = gathered.childIds;
    this.lastIds = gathered.lastIds;
    this.changes += gathered.changes;
  }

  all(): WorkspaceItem[] {
    return [...this.items.values()];
  }

  copy(): Map<string, WorkspaceItem> {
    return new Map(this.items);
  }

  set(item: WorkspaceItem): void {
    const previous = this.items.get(item.id);
    if (previous && previous.parentId !== item.parentId) this.childIds.get(previous.parentId)?.delete(item.id);
    this.items.set(item.id, item);
    let siblings = this.childIds.get(item.parentId);
    if (!siblings) {
      siblings = new Set();
      this.childIds.set(item.parentId, siblings);
    }
    siblings.add(item.id);
    this.noteLast(previous, item);
    this.changes += 1;
  }

  delete(id: string): void {
    const previous = this.items.get(id);
    if (!previous) return;
    this.childIds.get(previous.parentId)?.delete(id);
    this.forgetLast(previous);
    this.items.delete(id);
    this.changes += 1;
  }

  private noteLast(previous: WorkspaceItem | undefined, item: WorkspaceItem): void {
    const wasLast = previous !== undefined && this.forgetLast(previous);
    if (item.deleted) return;
    const group = siblingGroup(item);
    const known = this.lastIds.get(group);
    const last = known === undefined ? (wasLast && siblingGroup(previous) === group ? previous : undefined) : this.items.get(known);
    if (last && compareSiblings(item, last) >= 0) this.lastIds.set(group, item.id);
  }

  /** True when the item was its group's known last. */
  private forgetLast(item: WorkspaceItem): boolean {
    const group = siblingGroup(item);
    if (this.lastIds.get(group) !== item.id) return false;
    this.lastIds.delete(group);
    return true;
  }
}
