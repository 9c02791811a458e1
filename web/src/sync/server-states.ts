import { deepEqual, type ItemOp, type ItemPayload, type SealedItemState, type WorkspaceItem, type WorkspaceItemDto, type WorkspaceKeyLookup } from "@velorn/shared";
import { EnvelopeLedger, isReplayed, REPLAYED_ITEM_MESSAGE, type AcceptedStates, type EnvelopeLedgerStore } from "./envelope-ledger";
import { decodeItemDto, openPayload, servedStates, type DecodedItem, type PayloadDecoder } from "./item-codec";
import type { EntryChanges } from "../platform/local-store";
import type { ItemMap } from "./item-map";
import { StringPool } from "./string-pool";
import type { WriteQueue } from "./write-queue";

type UpsertOp = Extract<ItemOp, { op: "upsert" }>;

export interface ServerStatesOptions {
  workspaceId: string;
  keyRing: WorkspaceKeyLookup;
  decode: PayloadDecoder;
  /** Where the accepted states are kept between runs; in memory only when null. */
  envelopes: EnvelopeLedgerStore | null;
  writes: WriteQueue;
  /** The items as shown on this device. */
  items: ItemMap;
  hasPendingChanges(id: string): boolean;
  /** Whether the user's own delete of the item waits (not a delete of a folder above it). */
  deleteWaits(id: string): boolean;
  /** Where what is shown of the items kept out of the view is kept between runs; nowhere when null. */
  heldBackStore: { save(changes: EntryChanges<WorkspaceItem>): Promise<void> } | null;
}

/**
 * The states of a workspace's items that the server confirmed, and how a state from the server is
 * taken in: opened, refused when it is not the state its envelope was made for or is older than one
 * accepted, and shown where no edit of the item waits.
 */
export class ServerStates {
  readonly confirmed = new Map<string, WorkspaceItem>();
  private readonly ledger = new EnvelopeLedger();
  /** Items whose confirmed state is kept out of the view while it would close a loop of parents there. */
  private readonly heldBack = new Set<string>();
  /**
   * Items taken in while no bound state of theirs was accepted: the only ones that can need sealing
   * again, so that looking for them after each pull does not pass over the whole workspace.
   */
  private readonly mayBeUnbound = new Set<string>();
  private readonly strings = new StringPool();

  constructor(private readonly options: ServerStatesOptions) {}

  restoreLedger(states: AcceptedStates | null): Promise<void> {
    return this.ledger.restore(states);
  }

  /** The item opened in either form, judged by nothing this device accepted before. */
  decodeDto(dto: WorkspaceItemDto): WorkspaceItem {
    return this.open(dto).item;
  }

  /**
   * An item this device rebuilt from its own stored operation, whose envelope is made for the state
   * the operation gives it; one stored before states were bound opens in the unbound form.
   */
  decodeOwn(dto: WorkspaceItemDto, sealedFor: SealedItemState): WorkspaceItem {
    return this.open(dto, [sealedFor]).item;
  }

  /**
   * A state the server sent (or this device stored from it). It is refused, unreadable, when it is
   * older than a state accepted, when its envelope is in the unbound form although a bound state of the
   * item was accepted, or when its envelope opens as no state it is served in once the item is known
   * to be bound: each is an earlier state served as a later one, or moved.
   */
  decode(dto: WorkspaceItemDto): WorkspaceItem {
    if (this.ledger.isOlder(dto)) return this.replayed(dto);
    const { item, opened } = this.open(dto);
    if (this.ledger.isBound(dto.id) && (opened === "unbound" || opened === "mismatch")) return this.replayed(dto);
    if (opened === "bound") this.ledger.accept(dto.id, dto.version, true);
    if (opened === "unbound") {
      // Only a sealed envelope opens; it has a nonce.
      const nonce = dto.payload?.v === 1 ? dto.payload.nonce : "";
      if (this.isUnboundReplay(dto, nonce)) return this.replayed(dto);
      this.ledger.acceptUnbound(dto.id, nonce, dto.version);
    }
    if (!this.ledger.isBound(dto.id)) this.mayBeUnbound.add(dto.id);
    return item;
  }

  /**
   * An unbound envelope vouches for neither its version nor its item's parent: one accepted before and
   * served under another version is an earlier state, and one that puts a known item under another
   * parent moves it (to a collection whose auth and variables it would then take).
   */
  private isUnboundReplay(dto: WorkspaceItemDto, nonce: string): boolean {
    const known = this.confirmed.get(dto.id);
    const versions = servedStates(dto).map((state) => state.version);
    return this.ledger.isReserved(dto.id, nonce, versions) || (known !== undefined && known.parentId !== dto.parentId);
  }

  private open(dto: WorkspaceItemDto, states?: readonly SealedItemState[]): DecodedItem {
    const { workspaceId, keyRing, decode } = this.options;
    const decoded = decodeItemDto(dto, workspaceId, keyRing, decode, states);
    this.strings.shareItem(decoded.item);
    return decoded;
  }

  private replayed(dto: WorkspaceItemDto): WorkspaceItem {
    return { ...this.open({ ...dto, payload: null }).item, decodeError: REPLAYED_ITEM_MESSAGE };
  }

  /**
   * A newer server state becomes the base; it shows only where no edit of the item is pending, and
   * not while it would put the item below itself here: another device's move crossing this device's
   * waiting move the other way, which the server refuses one of once it gets both. Meanwhile both
   * folders would drop out of the tree with everything in them. An item shown deleted here only as
   * part of a folder's delete that waits, and live in the state taken, brings back what went with it
   * (another device moved it out of the folder): nothing else would. True when it is shown. Shown in
   * `shown`, the items on view unless the caller gathers them elsewhere first.
   */
  apply(item: WorkspaceItem, shown: ItemMap = this.options.items): boolean {
    const known = this.confirmed.get(item.id);
    if (known && known.version > item.version) return false;
    this.confirmed.set(item.id, item);
    const held = this.heldBack.has(item.id);
    if (this.options.hasPendingChanges(item.id)) {
      if (held) this.release(item.id);
      return false;
    }
    if (this.closesLoop(item, shown)) {
      if (!held) this.holdBack(item.id, shown);
      return false;
    }
    if (held) this.release(item.id);
    const before = shown.any(item.id);
    shown.set(item);
    if (before?.deleted && !item.deleted) this.restoreBelow(item.id, before);
    return true;
  }

  /** The live, readable items whose envelope this device took only in the earlier, unbound form. */
  unboundItems(): WorkspaceItem[] {
    const unbound: WorkspaceItem[] = [];
    for (const id of this.mayBeUnbound) {
      // Once bound, an item stays bound.
      if (this.ledger.isBound(id)) {
        this.mayBeUnbound.delete(id);
        continue;
      }
      const item = this.confirmed.get(id);
      if (item && !item.deleted && item.payload !== null && !item.decodeError) unbound.push(item);
    }
    return unbound;
  }

  /** Whether a state taken in is now the item's confirmed one, and not refused as an earlier state. */
  holds(item: WorkspaceItem): boolean {
    return this.confirmed.get(item.id) === item && !isReplayed(item);
  }

  /** The confirmed states kept out of the view that no longer close a loop there, shown; those the user edited since stay as edited. */
  showHeldBack(): void {
    for (const id of this.heldBack) {
      const state = this.confirmed.get(id)!;
      if (!this.options.hasPendingChanges(id) && this.closesLoop(state)) continue;
      this.release(id);
      if (!this.options.hasPendingChanges(id)) this.options.items.set(state);
    }
  }

  /**
   * After a restart, with the waiting edits applied again: what an earlier run kept out of the view
   * and showed instead is shown again while the state it holds back still closes a loop; the others
   * are let go, their stored state shown as it is.
   */
  restoreHeldBack(kept: Record<string, WorkspaceItem>): void {
    for (const [id, shown] of Object.entries(kept)) {
      const state = this.confirmed.get(id);
      if (state && !this.options.hasPendingChanges(id) && this.closesLoop(state)) {
        this.heldBack.add(id);
        this.options.items.set(shown);
      } else {
        this.keepHeldBack({ [id]: null });
      }
    }
  }

  private holdBack(id: string, items: ItemMap): void {
    this.heldBack.add(id);
    const shown = items.any(id);
    if (shown) this.keepHeldBack({ [id]: shown });
  }

  private release(id: string): void {
    this.heldBack.delete(id);
    this.keepHeldBack({ [id]: null });
  }

  private keepHeldBack(changes: EntryChanges<WorkspaceItem>): void {
    const store = this.options.heldBackStore;
    if (store) this.options.writes.queue(() => store.save(changes));
  }

  private closesLoop(item: WorkspaceItem, shown: ItemMap = this.options.items): boolean {
    return !item.deleted && item.parentId !== null && shown.chainFrom(item.parentId).some((above) => above.id === item.id);
  }

  /** Whether the server's state is what the operation asked for. */
  holdsSent(current: WorkspaceItem, op: ItemOp): boolean {
    if (op.op === "delete") return current.deleted;
    if (current.deleted || current.type !== op.type || current.parentId !== op.parentId || current.sortKey !== op.sortKey || current.payload === null) return false;
    const sent = this.openSent(op);
    return sent !== null && deepEqual(sent, current.payload);
  }

  /** What an upsert of this device's carries, opened as sealed for the state it asks for; null when it does not open. */
  openSent(op: UpsertOp): ItemPayload | null {
    const { workspaceId, keyRing, decode } = this.options;
    const sealedFor = { version: op.baseVersion + 1, parentId: op.parentId };
    try {
      return openPayload({ workspaceId, itemId: op.id, type: op.type, keyRing }, op.payload, [sealedFor], decode).payload;
    } catch {
      return null;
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
   * state again; the others keep their edits and take the item's collection, and one the delete took
   * with it (its own waiting change is no delete, and the server holds it live) shows live again with
   * its edit, once the item is in the tree again: below a folder whose delete still waits the user
   * could not see it, nor edit it.
   */
  restoreBelow(id: string, before: WorkspaceItem | undefined): void {
    const { items, hasPendingChanges, deleteWaits } = this.options;
    const shown = items.live(id);
    if (!before || !shown || (!before.deleted && before.collectionId === shown.collectionId)) return;
    const collectionId = shown.type === "collection" ? shown.id : shown.collectionId;
    const inTree = shown.parentId === null || items.chainFrom(shown.parentId).at(-1)?.parentId === null;
    for (const below of items.allBelow(id)) {
      const confirmed = this.confirmed.get(below.id);
      if (confirmed && !hasPendingChanges(below.id)) items.set(confirmed);
      else if (inTree && below.deleted && confirmed && !confirmed.deleted && hasPendingChanges(below.id) && !deleteWaits(below.id)) items.set({ ...below, deleted: false, collectionId });
      else if (below.collectionId !== collectionId) items.set({ ...below, collectionId });
    }
  }

  /** The states accepted since the last call, queued to be stored; a failed write is tried again with the next. */
  persistLedger(): void {
    const store = this.options.envelopes;
    const changes = this.ledger.takeChanges();
    if (!store || !changes) return;
    this.options.writes.queue(async () => {
      try {
        await store.save(changes);
      } catch (error) {
        this.ledger.unsaved(Object.keys(changes));
        throw error;
      }
    });
  }
}
