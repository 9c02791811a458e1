import {
  ancestorsOf,
  buildItemTree,
  sealedSizeFits,
  sealItemPayload,
  thrownMessage,
  type ItemOp,
  type ItemOpResult,
  type ItemPayload,
  type ItemTreeNode,
  type ItemType,
  type ParentRefusal,
  type SealedItemState,
  type WorkspaceItem,
  type WorkspaceItemDto,
  type WorkspaceKeyLookup,
} from "@velorn/shared";
import type { SyncPersistence } from "../platform/local-store";
import { AnsweredStates } from "./answered-states";
import { BatchReplies } from "./batch-reply";
import type { AcceptedStates, EnvelopeLedgerStore } from "./envelope-ledger";
import { awaitsPull, lowestJudged, raisedSeen, seenAtDelete, type SeenSource } from "./delete-seen";
import { forServer } from "./delete-taken";
import { EditBases } from "./edit-bases";
import { defaultDecode, type PayloadDecoder, type PayloadEncoder } from "./item-codec";
import { HandlerSet } from "./handler-set";
import { mapInStretches } from "../platform/in-stretches";
import { ItemMap } from "./item-map";
import { buildItemOp, sealedUpsert, type DeleteMade, type ItemOpSource } from "./item-ops";
import { LocalEdits, type OwnHere } from "./local-edits";
import { Outbox } from "./outbox";
import { OwnStates } from "./own-states";
import { fetchChanges, type PullTarget } from "./pull-pages";
import { RetrySchedule } from "./retry-schedule";
import { ServerStates } from "./server-states";
import type { NoticePacing } from "./notice-pacing";
import { SnapshotPublisher, type SnapshotChange } from "./snapshot-publisher";
import type { SyncApi } from "./sync-api";
import { failureCode, isLastingRefusal, isNetworkFailure, SyncFault } from "./sync-failure";
import { RETRY_EVENTS, type ConflictEvent, type ItemErrorEvent, type OutboxBatch, type SyncSnapshot } from "./sync-types";
import { WriteQueue } from "./write-queue";

export type { PayloadDecoder, PayloadEncoder } from "./item-codec";
export type { SyncApi } from "./sync-api";
export type RetryEvents = Pick<EventTarget, "addEventListener" | "removeEventListener">;

export interface SyncEngineOptions {
  workspaceId: string;
  userId: string;
  api: SyncApi;
  keyRing: WorkspaceKeyLookup;
  persistence: SyncPersistence;
  retryEvents?: RetryEvents | null;
  encode?: PayloadEncoder;
  decode?: PayloadDecoder;
  /** Where the item states accepted from the server are kept between runs; in memory only without it. */
  envelopes?: EnvelopeLedgerStore;
  /** Milliseconds since the epoch. */
  now?: () => number;
  /** Where the engine tells of faults it finds itself (the console). */
  report?: (text: string) => void;
  /**
   * Keeps the user's side of a conflict on the device until they choose; the outbox lets go of the
   * item's waiting edits only once it has, so that a crash in between loses neither.
   */
  keepConflict?: (event: ConflictEvent) => Promise<void>;
  /** Told of each item a pull shows in a newer state, for whoever edits it outside the engine. */
  pulled?: (item: WorkspaceItem) => void;
  /** Paces the listeners while telling them is heavy (the window's views); without it they hear after every turn. */
  noticePacing?: NoticePacing;
}

/**
 * The one owner of a workspace's items on this device. Edits change the item map at once and are
 * published; they become operations in a stored outbox that is sent in batches, one at a time, while
 * pulls bring in what others changed.
 */
export class WorkspaceSyncEngine {
  readonly workspaceId: string;
  readonly userId: string;
  private readonly api: SyncApi;
  private readonly persistence: SyncPersistence;
  private readonly retryEvents: RetryEvents | null;
  private readonly envelopeStore: EnvelopeLedgerStore | null;
  private readonly report: (text: string) => void;

  private readonly items = new ItemMap();
  private readonly dirty = new Set<string>();
  /** Deleted ids not committed yet, to the change position their user had seen when deleting them. */
  private readonly deletesMade = new Map<string, DeleteMade>();
  private readonly writes = new WriteQueue();
  private readonly publisher: SnapshotPublisher;
  private readonly retries = new RetrySchedule(() => void this.retryNow());
  private readonly server: ServerStates;
  private readonly own: OwnStates;
  private readonly outbox: Outbox;
  private readonly edits: LocalEdits;
  private readonly storedAnswers = new AnsweredStates();
  private readonly bases = new EditBases(this.items, (id) => this.hasPendingChanges(id));
  private inFlight: Promise<void> | null = null;
  private loading: Promise<void> | null = null;
  private hydrated = false;
  private readonly conflicts = new HandlerSet<ConflictEvent>();
  private readonly refusals = new HandlerSet<ItemErrorEvent>();
  private readonly pulls = new HandlerSet<void>();
  private disposed = false;
  /** Edits inside `editTogether` wait for it to end before they are committed. */
  private together = 0;
  private scheduledTogether = false;

  private readonly onRetryEvent = () => {
    if (this.state.status === "offline") void this.retryNow();
  };

  private readonly pullTarget: PullTarget;
  private readonly opSource: ItemOpSource;
  private readonly seenSource: SeenSource;
  private readonly replies: BatchReplies;

  constructor(options: SyncEngineOptions) {
    this.workspaceId = options.workspaceId;
    this.userId = options.userId;
    this.api = options.api;
    this.persistence = options.persistence;
    this.retryEvents = options.retryEvents ?? null;
    this.envelopeStore = options.envelopes ?? null;
    this.report = options.report ?? (() => undefined);
    this.publisher = new SnapshotPublisher(this.items, options.noticePacing ?? null);
    const now = options.now ?? Date.now;
    const keepConflict = options.keepConflict ?? (async () => undefined);
    const pulled = options.pulled ?? (() => undefined);
    const decode = options.decode ?? defaultDecode;
    this.server = new ServerStates({
      workspaceId: this.workspaceId,
      keyRing: options.keyRing,
      decode,
      envelopes: this.envelopeStore,
      writes: this.writes,
      items: this.items,
      hasPendingChanges: (id) => this.hasPendingChanges(id),
      deleteWaits: (id) => this.deletesMade.has(id) || this.outbox.deleteWaits(id),
      heldBackStore: { save: (changes) => this.persistence.heldBack.save(this.workspaceId, changes) },
    });
    this.own = new OwnStates(this.workspaceId, this.persistence, this.writes);
    this.outbox = new Outbox(this.workspaceId, this.persistence, this.writes, (error) =>
      this.fail(new SyncFault("OUTBOX_WRITE_FAILED", `Pending changes could not be stored on this device (${thrownMessage(error)}).`)),
    );
    this.edits = new LocalEdits(this.workspaceId, this.userId, this.items, this.dirty, now, (id) => this.bases.beforeEdit(id));
    this.pullTarget = {
      workspaceId: this.workspaceId,
      api: this.api,
      persistence: this.persistence,
      writes: this.writes,
      reached: () => this.retries.reached(),
      apply: (dto) => {
        const item = this.server.decode(dto);
        if (this.server.apply(item)) pulled(item);
        return this.server.holds(item);
      },
      notStored: (items) => this.storedAnswers.notStored(items),
    };
    this.opSource = {
      workspaceId: this.workspaceId,
      keyRing: options.keyRing,
      encode: options.encode ?? sealItemPayload,
      items: this.items,
      confirmed: this.server.confirmed,
      deleteMade: (id) => this.deletesMade.get(id),
    };
    this.seenSource = {
      items: this.items,
      confirmed: this.server.confirmed,
      isOwn: (state) => this.own.isOwn(state),
      newestOwn: () => this.own.newest(),
      waitingDeleteSeen: (id) => {
        const waiting = this.outbox.lastOp(id);
        return this.deletesMade.get(id)?.seenSeq ?? (waiting?.op === "delete" ? waiting.seenSeq : undefined);
      },
    };
    this.replies = new BatchReplies({
      workspaceId: this.workspaceId,
      persistence: this.persistence,
      writes: this.writes,
      outbox: this.outbox,
      server: this.server,
      own: this.own,
      storedAnswers: this.storedAnswers,
      items: this.items,
      dirty: this.dirty,
      hasPendingChanges: (id) => this.hasPendingChanges(id),
      rebase: (op, baseVersion) => this.rebased(op, baseVersion),
      editBase: (id) => this.bases.of(id),
      conflict: (event) => {
        const kept = keepConflict(event);
        this.writes.queue(() => kept);
        this.conflicts.call(event);
        return kept;
      },
      refused: (event) => this.refusals.call(event),
      report: (text) => this.report(text),
    });
    for (const name of RETRY_EVENTS) this.retryEvents?.addEventListener(name, this.onRetryEvent);
  }

  private get state() {
    return this.publisher.state;
  }

  // ---- Subscriptions -------------------------------------------------------------------------

  subscribe(listener: () => void): () => void {
    return this.publisher.subscribe(listener);
  }

  getSnapshot(): SyncSnapshot {
    return this.publisher.read();
  }

  onConflict(handler: (event: ConflictEvent) => void): () => void {
    return this.conflicts.add(handler);
  }

  onError(handler: (event: ItemErrorEvent) => void): () => void {
    return this.refusals.add(handler);
  }

  /** Each pull the server answered, for what else the workspace's user should see as fresh as its items. */
  onPullDone(handler: () => void): () => void {
    return this.pulls.add(handler);
  }

  dispose(): void {
    this.disposed = true;
    this.retries.stop();
    for (const name of RETRY_EVENTS) this.retryEvents?.removeEventListener(name, this.onRetryEvent);
    this.publisher.close();
    this.conflicts.clear();
    this.refusals.clear();
    this.pulls.clear();
  }

  // ---- Reading -------------------------------------------------------------------------------

  get(id: string): WorkspaceItem | undefined {
    return this.items.live(id);
  }

  children(parentId: string | null): WorkspaceItem[] {
    return this.items.children(parentId);
  }

  orderedChildren(parentId: string | null): WorkspaceItem[] {
    return this.items.orderedChildren(parentId);
  }

  tree(): ItemTreeNode<WorkspaceItem>[] {
    return buildItemTree(this.items.all().filter((item) => item.type !== "environment"));
  }

  hasPendingChanges(id: string): boolean {
    return this.dirty.has(id) || this.outbox.has(id);
  }

  /**
   * True while the item shows as deleted here but the server still holds it: its delete, or the delete
   * of a folder above it, waits for an answer that may refuse it.
   */
  isDeletePending(id: string): boolean {
    const confirmed = this.server.confirmed.get(id);
    if (this.items.any(id)?.deleted !== true || confirmed === undefined || confirmed.deleted) return false;
    // What goes with a folder is gone once the folder's delete is accepted, before a pull tells of it.
    const ancestors = ancestorsOf({ get: (each: string) => this.items.any(each) }, id);
    return !ancestors.some((ancestor) => this.server.confirmed.get(ancestor.id)?.deleted === true);
  }

  /** True while any edit waits to be committed or confirmed. */
  hasAnyPendingChanges(): boolean {
    return this.dirty.size > 0 || this.outbox.size > 0;
  }

  decodeDto(dto: WorkspaceItemDto): WorkspaceItem {
    return this.server.decodeDto(dto);
  }

  // ---- Sync ----------------------------------------------------------------------------------

  load(): Promise<void> {
    this.loading ??= this.runLoad().finally(() => (this.loading = null));
    return this.loading;
  }

  private async runLoad(): Promise<void> {
    try {
      if (!this.hydrated) await this.hydrate();
    } catch (error) {
      this.fail(error);
      throw error;
    }
    this.emit({ status: "loading" });
    try {
      const lastSeq = await this.fetchChanges(this.state.lastSeq);
      this.emit({ loaded: true, status: "idle", ...noError(), lastSeq });
      this.pruneOwnStates();
      if (this.hasAnyPendingChanges()) this.flush().catch(() => undefined);
    } catch (error) {
      this.fail(error);
      if (this.state.loaded && isNetworkFailure(error)) return;
      throw error;
    }
  }

  /** What this device stored of the workspace, with the edits that wait in its outbox applied again. */
  private async hydrate(): Promise<void> {
    const [stored, lastSeq, records, states, own, heldBack] = await Promise.all([
      this.persistence.loadItems(this.workspaceId),
      this.persistence.getLastSeq(this.workspaceId),
      this.persistence.outbox.peek(this.workspaceId),
      this.loadLedger(),
      // Without it a delete below the user's own edits conflicts once more, as with none stored.
      this.persistence.ownStates.load(this.workspaceId).catch(() => null),
      // Without it a pulled move that closes a loop with a waiting one shows: both folders drop out of the tree until the server refuses one.
      this.persistence.heldBack.load(this.workspaceId).catch(() => ({})),
    ]);
    this.hydrated = true;
    await this.server.restoreLedger(states);
    this.own.restore(own);
    // Opening every envelope is most of the work; nothing is shown until all are open, so that an
    // edit made meanwhile meets the workspace either as it was before or whole. They are gathered
    // out of view a stretch at a time and then shown in one step: taken in one by one after the last
    // was open, 50,000 items held the window for hundreds of milliseconds.
    const gathered = new ItemMap();
    await mapInStretches(stored, (dto) => this.server.apply(this.server.decode(dto), gathered));
    this.showGathered(gathered);
    const batches = this.outbox.restore(records);
    const decode = (dto: WorkspaceItemDto, sealedFor: SealedItemState) => this.server.decodeOwn(dto, sealedFor);
    const ownHere: OwnHere = {
      waits: (id) => this.outbox.has(id),
      state: (id) => {
        const confirmed = this.server.confirmed.get(id);
        return confirmed !== undefined && this.own.isOwn(confirmed);
      },
    };
    for (const batch of batches) {
      for (const op of batch.ops) {
        this.bases.beforeReplay(op);
        this.edits.replay(op, batch.createdAt, decode, ownHere);
      }
    }
    this.server.restoreHeldBack(heldBack);
    if (stored.length > 0 || batches.length > 0 || lastSeq > 0) this.emit({ loaded: true, lastSeq });
  }

  /**
   * The stored items gathered while the workspace opened, now on view. An edit made meanwhile put
   * items on view already (only new ones: nothing stored was shown yet); the gathered ones then go in
   * beside them one by one, as they would have without the gathering.
   */
  private showGathered(gathered: ItemMap): void {
    if (this.items.size === 0) this.items.takeOver(gathered);
    else for (const item of gathered.all()) this.server.apply(item);
  }

  /**
   * Without the record of what it accepted, the device would take any earlier state the server serves
   * as the newest, and then store that over the record: the workspace stays unloaded until it reads.
   */
  private async loadLedger(): Promise<AcceptedStates | null> {
    try {
      return (await this.envelopeStore?.load()) ?? null;
    } catch (error) {
      throw new SyncFault(
        "LEDGER_UNREADABLE",
        `This device's record of the item versions it accepted could not be read (${thrownMessage(error)}); the workspace stays closed until it can be.`,
      );
    }
  }

  private async fetchChanges(since: number): Promise<number> {
    try {
      return await fetchChanges(this.pullTarget, since);
    } finally {
      this.server.persistLedger();
    }
  }

  async pull(): Promise<void> {
    if (!this.state.loaded) {
      await this.load().catch(() => undefined);
      return;
    }
    let lastSeq: number;
    try {
      lastSeq = await this.fetchChanges(this.state.lastSeq);
    } catch (error) {
      this.fail(error);
      return;
    }
    const { status } = this.state;
    const pending = this.hasAnyPendingChanges();
    // A good pull does not clear an error the outbox's own write left: the disk may still lack an edit.
    const settles = status === "offline" || status === "loading" || (status === "error" && !pending && this.outbox.storedRight);
    this.emit(settles ? { lastSeq, status: "idle", ...noError() } : { lastSeq });
    this.pruneOwnStates();
    this.pulls.call();
    if (status === "offline" && pending) this.flush().catch(() => undefined);
  }

  /** After a pull: the own states no delete can be judged against any more go, in memory (stored with the next batch's). */
  private pruneOwnStates(): void {
    const waiting = this.outbox.waitingOps();
    const edited = [...this.dirty, ...waiting.map((op) => op.id)];
    const judgedFrom = lowestJudged(this.seenSource, waiting, edited, [...this.deletesMade.values()].map((made) => made.seenSeq), this.state.lastSeq);
    this.own.prune(this.server.confirmed, judgedFrom);
  }

  async flush(): Promise<void> {
    // After a failed send, what waited goes again only by a retry: at once it would fail the same way.
    while (this.inFlight) if (await this.inFlight.then(() => false, () => true)) return;
    if (this.disposed) return;
    this.commit();
    const waiting = this.outbox.first();
    if (waiting) {
      const sending = this.sendFirst(waiting);
      this.inFlight = sending;
      try {
        await sending;
      } finally {
        this.inFlight = null;
      }
    }
    if (this.hasAnyPendingChanges()) await this.flush();
  }

  /**
   * The first batch sent, its deletes' positions raised first where only the user's own changes lie
   * below them, after a pull when some of those were never pulled (the batch may change meanwhile).
   */
  private async sendFirst(waiting: OutboxBatch): Promise<void> {
    let first: OutboxBatch | undefined = waiting;
    if (waiting.ops.some((op) => awaitsPull(this.seenSource, op, this.state.lastSeq))) {
      await this.pull();
      first = this.outbox.first();
      if (!first) return;
    }
    const pulledTo = this.state.lastSeq;
    await this.sendBatch(this.outbox.revise(first, first.ops.map((op) => raisedSeen(this.seenSource, op, pulledTo))));
  }

  /** The background retry: loads, or sends what waits and pulls; failures are already published. */
  async retryNow(): Promise<void> {
    if (this.disposed) return;
    this.retries.clear();
    try {
      if (!this.state.loaded) await this.load();
      else {
        await this.flush();
        await this.pull();
      }
    } catch {
      // Published by the failing step.
    }
  }

  /** The user's Retry after a sync error. */
  async retry(): Promise<void> {
    this.retries.clear();
    this.emit({ status: "idle", ...noError() });
    this.outbox.rewriteIfNeeded();
    await this.flush();
  }

  /**
   * Drops the batch the server refused for good, at the user's word: its items go back to what the
   * server holds. Later batches stay and are sent.
   */
  async discardRefusedBatch(): Promise<void> {
    const refused = this.outbox.first();
    if (!this.state.refusedBatch || !refused || refused === this.outbox.inFlight()) return;
    this.outbox.drop(refused, (op, baseVersion) => this.rebased(op, baseVersion));
    for (const op of refused.ops) if (!this.hasPendingChanges(op.id)) this.server.revert(op.id);
    this.server.showHeldBack();
    this.emit({ status: "idle", ...noError(), refusedBatch: null });
    await this.flush();
  }

  /**
   * A waiting operation of this device's on another base, sealed again for the state it now asks
   * for. A delete on 0 is of an item the server never had: none is needed.
   */
  private rebased(op: ItemOp, baseVersion: number): ItemOp | null {
    if (op.op === "delete") return baseVersion === 0 ? null : { ...op, baseVersion };
    const payload = this.server.openSent(op);
    if (payload === null) throw new SyncFault("OUTBOX_UNREADABLE", "A change waiting on this device could not be read to be sent again.");
    return sealedUpsert(this.opSource, op, payload, baseVersion);
  }

  // ---- Edits ---------------------------------------------------------------------------------

  createCollection(name: string): WorkspaceItem {
    return this.scheduled(this.edits.createCollection(name));
  }

  createRequest(parentId: string, fields: Record<string, unknown> = {}): WorkspaceItem {
    return this.scheduled(this.edits.createRequest(parentId, fields));
  }

  createFolder(parentId: string, name = "New Folder"): WorkspaceItem | null {
    const item = this.edits.createFolder(parentId, name);
    return item && this.scheduled(item);
  }

  createItem(type: ItemType, parentId: string | null, fields: Record<string, unknown> = {}): WorkspaceItem | null {
    const item = this.edits.createItem(type, parentId, fields);
    return item && this.scheduled(item);
  }

  move(id: string, newParentId: string | null, beforeId: string | null): ParentRefusal | null {
    const refusal = this.edits.move(id, newParentId, beforeId);
    if (refusal === null) this.schedule();
    return refusal;
  }

  duplicate(id: string): WorkspaceItem | null {
    const top = this.edits.duplicate(id);
    return top && this.scheduled(top);
  }

  rename(id: string, name: string): void {
    const item = this.items.live(id);
    if (item?.payload) this.updatePayload(id, { ...item.payload, name } as ItemPayload);
  }

  updatePayload(id: string, payload: ItemPayload): void {
    if (this.refusedAsTooLarge(id, payload)) return;
    if (this.edits.updatePayload(id, payload)) this.schedule();
  }

  /**
   * For a user who may edit: seals again, unchanged and in the bound form, each item this device took
   * only in the earlier, unbound form. The server then holds a state whose envelope vouches for its
   * version and parent, and a device that pulls it refuses the unbound envelope from then on.
   */
  resealUnbound(): void {
    let changed = false;
    for (const item of this.server.unboundItems()) {
      if (!this.hasPendingChanges(item.id)) changed = this.edits.updatePayload(item.id, item.payload!) || changed;
    }
    if (changed) this.schedule();
  }

  /**
   * An edit too large to seal is refused as it is made, its version given back to the user with the
   * reason (see `onError`): committed, it would fail to seal at every commit and hold back every later
   * edit of any item with it.
   */
  private refusedAsTooLarge(id: string, payload: ItemPayload): boolean {
    if (sealedSizeFits(payload)) return false;
    const item = this.items.live(id);
    const message = "it is too large to keep in the workspace; remove some of it and save again.";
    this.refusals.call({ id, code: "PAYLOAD_TOO_LARGE", message, local: item && { ...item, payload } });
    return true;
  }

  /**
   * Keep mine: the user's version, sent on top of the server's version the user chose against
   * (`against`, the conflict's current state). When someone else deleted the item (the server takes
   * no upsert on a deleted item), the version comes back as a new item; its id is returned, else the
   * item's own.
   */
  keepMine(id: string, payload: ItemPayload, against?: WorkspaceItem): string | null {
    const item = this.items.any(id);
    if (!item) return null;
    if (!item.deleted) {
      // A newer version pulled while the user decided is one they have not seen: built on the version
      // they chose against, the server raises the conflict again instead of taking mine over it.
      if (against !== undefined && against.version !== item.version) this.items.set({ ...item, version: against.version });
      if (!this.edits.updatePayload(id, payload)) {
        this.items.set(item);
        return id;
      }
      // The user's changes are measured from what they chose against, not from a version pulled since.
      if (against !== undefined) this.bases.chosenAgainst(id, against);
      this.schedule();
      return id;
    }
    const recreated = this.edits.recreate(item, payload);
    if (recreated) this.schedule();
    return recreated?.id ?? null;
  }

  /**
   * Keep mine for the user's own delete the server refused: deleted again, on top of the server's
   * version the user chose against and with the change position pulled to now, so that the server
   * takes it only when nothing the user has not been shown changed there since.
   */
  keepMyDelete(id: string, against?: number): void {
    const item = this.items.live(id);
    if (!item) return;
    if (against !== undefined && against !== item.version) this.items.set({ ...item, version: against });
    this.remove(id);
  }

  /**
   * Creates below it that the server never had go with it: sent alone, they would name a parent that
   * is gone. The delete carries the change position its user had seen, so that the server refuses it
   * when it would take away something changed elsewhere that the user never saw.
   */
  remove(id: string): void {
    const below = this.edits.remove(id);
    if (!below) return;
    const seenSeq = seenAtDelete(this.seenSource, id, this.state.lastSeq);
    this.deletesMade.set(id, { seenSeq, taken: { ids: below.map((each) => each.id), pulledTo: this.state.lastSeq } });
    for (const each of below) {
      if (this.server.confirmed.has(each.id)) continue;
      this.dirty.add(each.id);
      this.deletesMade.set(each.id, { seenSeq });
    }
    this.schedule();
  }

  /**
   * Runs `edit`'s changes as one edit: published, committed to the outbox and sent once when it
   * returns or throws rather than after each change, so that creating thousands of items rewrites
   * the stored outbox once per call instead of once per item.
   */
  editTogether<T>(edit: () => T): T {
    this.together += 1;
    try {
      return edit();
    } finally {
      this.together -= 1;
      if (this.together === 0 && this.scheduledTogether) {
        this.scheduledTogether = false;
        this.schedule();
      }
    }
  }

  private scheduled<T>(result: T): T {
    this.schedule();
    return result;
  }

  /** Publishes the edit, commits it and, unless offline, sends it. */
  private schedule(): void {
    if (this.together > 0) {
      this.scheduledTogether = true;
      return;
    }
    this.emit({});
    try {
      this.commit();
    } catch {
      return;
    }
    if (this.state.status !== "offline") this.flush().catch(() => undefined);
  }

  // ---- Outbox --------------------------------------------------------------------------------

  private commit(): void {
    this.outbox.rewriteIfNeeded();
    if (this.dirty.size === 0) return;
    try {
      this.outbox.commit(this.dirty, (id, before, replacing) => buildItemOp(this.opSource, id, before, replacing), this.edits.nowIso());
    } catch (error) {
      this.emit({ status: "error", lastErrorCode: failureCode(error), lastErrorMessage: thrownMessage(error) });
      throw error;
    }
    for (const id of this.dirty) this.deletesMade.delete(id);
    this.dirty.clear();
  }

  private async sendBatch(batch: OutboxBatch): Promise<void> {
    this.emit({ status: "saving" });
    let results: ItemOpResult[];
    try {
      await this.outbox.beginSend(batch);
      ({ results } = await this.api.items.batch(this.workspaceId, batch.ops.map(forServer)));
    } catch (error) {
      this.outbox.endSend();
      this.fail(error, batch);
      throw error;
    }
    this.outbox.endSend();
    this.retries.reached();
    const { unanswered, notKept } = await this.replies.take(batch, results);
    if (notKept.length > 0) {
      const reason = notKept.map((each) => thrownMessage(each)).join("; ");
      const fault = new SyncFault("CONFLICT_NOT_KEPT", `This device could not keep your side of a conflict (${reason}). Your change waits here and is offered again when you retry.`);
      this.fail(fault);
      throw fault;
    }
    if (unanswered > 0) {
      const count = unanswered === 1 ? "1 change" : `${unanswered} changes`;
      const fault = new SyncFault("INCOMPLETE_REPLY", `The server did not answer for ${count}; they were not saved.`);
      this.fail(fault);
      throw fault;
    }
    this.emit({ status: "idle", ...noError(), refusedBatch: null });
    await this.pull();
  }

  /** Resolves once every write queued so far has run. */
  settled(): Promise<void> {
    return this.writes.settled();
  }

  // ---- Failures ------------------------------------------------------------------------------

  private fail(error: unknown, batch?: OutboxBatch): void {
    if (isNetworkFailure(error)) {
      this.retries.failed();
      this.emit({ status: "offline", lastErrorCode: "NETWORK_ERROR", lastErrorMessage: thrownMessage(error) });
      return;
    }
    const code = failureCode(error);
    const message = thrownMessage(error);
    if (error instanceof SyncFault) this.report(message);
    const refusedBatch = batch && isLastingRefusal(error) ? { code, message, operations: batch.ops.length } : this.state.refusedBatch;
    this.emit({ status: "error", lastErrorCode: code, lastErrorMessage: message, refusedBatch });
  }

  private emit(changes: SnapshotChange): void {
    this.publisher.emit(changes);
  }
}

function noError(): Pick<SyncSnapshot, "lastErrorCode" | "lastErrorMessage"> {
  return { lastErrorCode: null, lastErrorMessage: null };
}
