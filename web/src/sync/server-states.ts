import { deepEqual, descendantsOf, type ItemOp, type WorkspaceItem, type WorkspaceItemDto, type WorkspaceKeyLookup } from "@velorn/shared";
import { EnvelopeLedger, REPLAYED_ITEM_MESSAGE, type AcceptedEnvelopes, type EnvelopeLedgerStore } from "./envelope-ledger";
import { decodeItemDto, type PayloadDecoder } from "./item-codec";
import type { ItemMap } from "./item-map";
import type { WriteQueue } from "./write-queue";

export interface ServerStatesOptions {
  workspaceId: string;
  keyRing: WorkspaceKeyLookup;
  decode: PayloadDecoder;
  /** Where the accepted envelopes are kept between runs; in memory only when null. */
  envelopes: EnvelopeLedgerStore | null;
  writes: WriteQueue;
  /** The items as shown on this device. */
  items: ItemMap;
  hasPendingChanges(id: string): boolean;
}

/**
 * The states of a workspace's items that the server confirmed, and how a state from the server is
 * taken in: opened, refused when it replays an envelope, and shown where no edit of the item waits.
 */
export class ServerStates {
  readonly confirmed = new Map<string, WorkspaceItem>();
  private readonly ledger = new EnvelopeLedger();

  constructor(private readonly options: ServerStatesOptions) {}

  restoreLedger(envelopes: AcceptedEnvelopes | null): void {
    this.ledger.restore(envelopes);
  }

  decodeDto(dto: WorkspaceItemDto): WorkspaceItem {
    const { workspaceId, keyRing, decode } = this.options;
    return decodeItemDto(dto, workspaceId, keyRing, decode);
  }

  /**
   * A state the server sent (or this device stored from it), opened as `decodeDto` does; an envelope
   * the server already sent at a lower version is a replay and leaves the item unreadable.
   */
  decode(dto: WorkspaceItemDto): WorkspaceItem {
    if (this.ledger.isReplay(dto)) return { ...this.decodeDto({ ...dto, payload: null }), decodeError: REPLAYED_ITEM_MESSAGE };
    const item = this.decodeDto(dto);
    if (item.payload !== null) this.ledger.accept(dto);
    return item;
  }

  /** A newer server state becomes the base; it shows only where no edit of the item is pending. */
  apply(item: WorkspaceItem): void {
    const known = this.confirmed.get(item.id);
    if (known && known.version > item.version) return;
    this.confirmed.set(item.id, item);
    if (!this.options.hasPendingChanges(item.id)) this.options.items.set(item);
  }

  /** Whether the server's state is what the operation asked for. */
  holdsSent(current: WorkspaceItem, op: ItemOp): boolean {
    if (op.op === "delete") return current.deleted;
    if (current.deleted || current.type !== op.type || current.parentId !== op.parentId || current.payload === null) return false;
    const { workspaceId, keyRing, decode } = this.options;
    try {
      return deepEqual(decode({ workspaceId, itemId: op.id, type: op.type, keyRing }, op.payload), current.payload);
    } catch {
      return false;
    }
  }

  /** The item back to its confirmed state, or gone when the server never had it; its subtree with it. */
  revert(id: string): void {
    const before = this.options.items.any(id);
    const confirmed = this.confirmed.get(id);
    if (confirmed) this.options.items.set(confirmed);
    else this.options.items.delete(id);
    this.restoreBelow(id, before);
  }

  /**
   * Undoes what an undone edit of the item (`before`: the item as that edit left it) did below it. A
   * delete marks the subtree deleted and a move to another collection gives it that collection on this
   * device alone: no operation carries that for the items below, so no pull would ever set them right.
   * With the item shown live again, each item below it that no edit of its own holds takes the server's
   * state again; the others keep their edits and take the item's collection.
   */
  restoreBelow(id: string, before: WorkspaceItem | undefined): void {
    const { items, hasPendingChanges } = this.options;
    const shown = items.live(id);
    if (!before || !shown || (!before.deleted && before.collectionId === shown.collectionId)) return;
    const collectionId = shown.type === "collection" ? shown.id : shown.collectionId;
    for (const below of descendantsOf(items.all(), id)) {
      const confirmed = this.confirmed.get(below.id);
      if (confirmed && !hasPendingChanges(below.id)) items.set(confirmed);
      else if (below.collectionId !== collectionId) items.set({ ...below, collectionId });
    }
  }

  /** The envelopes accepted since the last call, queued to be stored. */
  persistLedger(): void {
    const changes = this.ledger.takeChanges();
    const store = this.options.envelopes;
    if (changes && store) this.options.writes.queue(() => store.save(changes));
  }
}
