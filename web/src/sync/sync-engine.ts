import {
  buildItemTree,
  deepEqual,
  descendantsOf,
  sealItemPayload,
  type ItemOp,
  type ItemOpResult,
  type ItemPayload,
  type ItemTreeNode,
  type ItemType,
  type ParentRefusal,
  type WorkspaceItem,
  type WorkspaceItemDto,
  type WorkspaceKeyLookup,
} from "@velorn/shared";
import type { SyncPersistence } from "../platform/local-store";
import { EnvelopeLedger, REPLAYED_ITEM_MESSAGE, type EnvelopeLedgerStore } from "./envelope-ledger";
import { decodeItemDto, defaultDecode, type PayloadDecoder, type PayloadEncoder } from "./item-codec";
import { ItemMap } from "./item-map";
import { LocalEdits } from "./local-edits";
import { Outbox } from "./outbox";
import { lastOpOf, newBatch, opsById } from "./outbox-batches";
import { fetchChanges, type PullTarget } from "./pull-pages";
import { reconcileResult, type ReconcileTarget } from "./reconcile";
import type { SyncApi } from "./sync-api";
import { failureCode, failureMessage, isLastingRefusal, isNetworkFailure, retryDelayMs, SyncFault } from "./sync-failure";
import {
  INITIAL_SNAPSHOT,
  RETRY_EVENTS,
  type ConflictEvent,
  type ItemErrorEvent,
  type OutboxBatch,
  type SyncSnapshot,
} from "./sync-types";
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
  /** Where the envelopes accepted from the server are kept between runs; in memory only without it. */
  envelopes?: EnvelopeLedgerStore;
  /** Milliseconds since the epoch. */
  now?: () => number;
  /** Where the engine tells of faults it finds itself (the console). */
  report?: (text: string) => void;
}

type Listener = () => void;
type SnapshotChange = Partial<Omit<SyncSnapshot, "items">>;

/**
 * The one owner of a workspace's items on this device. Edits change the item map at once and are
 * published; they become operations in a stored outbox that is sent in batches, one at a time, while
 * pulls bring in what others changed.
 */
export class WorkspaceSyncEngine {
  readonly workspaceId: string;
  readonly userId: string;
  private readonly api: SyncApi;
  private readonly keyRing: WorkspaceKeyLookup;
  private readonly persistence: SyncPersistence;
  private readonly retryEvents: RetryEvents | null;
  private readonly encode: PayloadEncoder;
  private readonly decode: PayloadDecoder;
  private readonly now: () => number;
  private readonly envelopeStore: EnvelopeLedgerStore | null;
  private readonly ledger = new EnvelopeLedger();
  private readonly report: (text: string) => void;

  private readonly items = new ItemMap();
  private readonly confirmed = new Map<string, WorkspaceItem>();
  private readonly dirty = new Set<string>();
  private readonly writes = new WriteQueue();
  private readonly outbox: Outbox;
  private readonly edits: LocalEdits;
  private inFlight: Promise<void> | null = null;
  private loading: Promise<void> | null = null;
  private hydrated = false;
  private failures = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private state: Omit<SyncSnapshot, "items"> = { ...INITIAL_SNAPSHOT };
  private snapshot: SyncSnapshot = INITIAL_SNAPSHOT;
  private snapshotStale = false;
  private notifyQueued = false;
  private readonly listeners = new Set<Listener>();
  private readonly conflictHandlers = new Set<(event: ConflictEvent) => void>();
  private readonly errorHandlers = new Set<(event: ItemErrorEvent) => void>();
  private disposed = false;
  /** Edits inside `editTogether` wait for it to end before they are committed. */
  private together = 0;
  private scheduledTogether = false;

  private readonly onRetryEvent = () => {
    if (this.state.status === "offline") void this.retryNow();
  };

  private readonly pullTarget: PullTarget;
  private readonly reconcileTarget: ReconcileTarget;

  constructor(options: SyncEngineOptions) {
    this.workspaceId = options.workspaceId;
    this.userId = options.userId;
    this.api = options.api;
    this.keyRing = options.keyRing;
    this.persistence = options.persistence;
    this.retryEvents = options.retryEvents ?? null;
    this.encode = options.encode ?? sealItemPayload;
    this.decode = options.decode ?? defaultDecode;
    this.now = options.now ?? Date.now;
    this.envelopeStore = options.envelopes ?? null;
    this.outbox = new Outbox(this.workspaceId, this.persistence, this.writes, (error) =>
      this.fail(new SyncFault("OUTBOX_WRITE_FAILED", `Pending changes could not be stored on this device (${failureMessage(error)}).`)),
    );
    this.report = options.report ?? (() => undefined);
    this.edits = new LocalEdits(this.workspaceId, this.userId, this.items, this.dirty, this.now);
    this.pullTarget = {
      workspaceId: this.workspaceId,
      api: this.api,
      persistence: this.persistence,
      writes: this.writes,
      reached: () => this.markOnline(),
      apply: (dto) => this.applyServer(this.decodeServerState(dto)),
    };
    this.reconcileTarget = {
      confirmed: this.confirmed,
      local: (id) => this.items.any(id),
      decode: (dto) => this.decodeServerState(dto),
      holdsSent: (current, op) => this.holdsSent(current, op),
      applyServer: (item) => this.applyServer(item),
      show: (item) => this.items.set(item),
      hasPendingChanges: (id) => this.hasPendingChanges(id),
      dropPending: (id) => {
        this.dirty.delete(id);
        this.outbox.purge(id);
      },
      revert: (id) => this.revert(id),
      conflict: (event) => {
        for (const handler of [...this.conflictHandlers]) handler(event);
      },
      refused: (event) => {
        for (const handler of [...this.errorHandlers]) handler(event);
      },
    };
    for (const name of RETRY_EVENTS) this.retryEvents?.addEventListener(name, this.onRetryEvent);
  }

  // ---- Subscriptions -------------------------------------------------------------------------

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /**
   * Built when read after a change, so that a run of edits in one turn (an import of thousands of
   * items) copies the item map once rather than once per item.
   */
  getSnapshot(): SyncSnapshot {
    if (this.snapshotStale) {
      this.snapshot = { ...this.state, items: this.items.copy() };
      this.snapshotStale = false;
    }
    return this.snapshot;
  }

  onConflict(handler: (event: ConflictEvent) => void): () => void {
    this.conflictHandlers.add(handler);
    return () => this.conflictHandlers.delete(handler);
  }

  onError(handler: (event: ItemErrorEvent) => void): () => void {
    this.errorHandlers.add(handler);
    return () => this.errorHandlers.delete(handler);
  }

  dispose(): void {
    this.disposed = true;
    this.clearRetryTimer();
    for (const name of RETRY_EVENTS) this.retryEvents?.removeEventListener(name, this.onRetryEvent);
    this.listeners.clear();
    this.conflictHandlers.clear();
    this.errorHandlers.clear();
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

  /** True while any edit waits to be committed or confirmed. */
  hasAnyPendingChanges(): boolean {
    return this.dirty.size > 0 || this.outbox.size > 0;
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
      if (this.hasAnyPendingChanges()) this.flush().catch(() => undefined);
    } catch (error) {
      this.fail(error);
      if (this.state.loaded && isNetworkFailure(error)) return;
      throw error;
    }
  }

  private async hydrate(): Promise<void> {
    const [stored, lastSeq, records, envelopes] = await Promise.all([
      this.persistence.loadItems(this.workspaceId),
      this.persistence.getLastSeq(this.workspaceId),
      this.persistence.outbox.peek(this.workspaceId),
      this.envelopeStore?.load().catch(() => null) ?? null,
    ]);
    this.hydrated = true;
    this.ledger.restore(envelopes);
    for (const dto of stored) this.applyServer(this.decodeServerState(dto));
    const batches = this.outbox.restore(records);
    for (const batch of batches) for (const op of batch.ops) this.replay(op, batch.createdAt);
    if (stored.length > 0 || batches.length > 0 || lastSeq > 0) this.emit({ loaded: true, lastSeq });
  }

  /** A stored operation applied again as the local edit it was, after a restart. */
  private replay(op: ItemOp, createdAt: string): void {
    const existing = this.items.any(op.id);
    if (op.op === "delete") {
      if (existing) this.edits.markDeleted(existing);
      return;
    }
    const rebuilt = this.decodeDto({
      id: op.id,
      workspaceId: this.workspaceId,
      type: op.type,
      parentId: op.parentId,
      collectionId: this.items.collectionIdFor(op.type, op.id, op.parentId),
      sortKey: op.sortKey,
      payload: op.payload,
      version: existing?.version ?? 0,
      seq: existing?.seq ?? 0,
      deleted: false,
      updatedAt: createdAt,
      updatedBy: this.userId,
    });
    if (rebuilt.decodeError !== undefined && existing) return;
    this.items.set(rebuilt);
  }

  private async fetchChanges(since: number): Promise<number> {
    try {
      return await fetchChanges(this.pullTarget, since);
    } finally {
      this.persistLedger();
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
    if (status === "offline" && pending) this.flush().catch(() => undefined);
  }

  async flush(): Promise<void> {
    // After a failed send, what waited goes again only by a retry: at once it would fail the same way.
    while (this.inFlight) if (await this.inFlight.then(() => false, () => true)) return;
    if (this.disposed) return;
    this.commit();
    const first = this.outbox.first();
    if (first) {
      const sending = this.sendBatch(first);
      this.inFlight = sending;
      try {
        await sending;
      } finally {
        this.inFlight = null;
      }
    }
    if (this.hasAnyPendingChanges()) await this.flush();
  }

  /** The background retry: loads, or sends what waits and pulls; failures are already published. */
  async retryNow(): Promise<void> {
    if (this.disposed) return;
    this.clearRetryTimer();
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
    this.clearRetryTimer();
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
    this.outbox.drop(refused);
    for (const op of refused.ops) if (!this.hasPendingChanges(op.id)) this.revert(op.id);
    this.emit({ status: "idle", ...noError(), refusedBatch: null });
    await this.flush();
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
    if (this.edits.updatePayload(id, payload)) this.schedule();
  }

  /**
   * Keep mine: the user's version, sent on top of the server's current one. When someone else
   * deleted the item (the server takes no upsert on a deleted item), the version comes back as a
   * new item; its id is returned, else the item's own.
   */
  keepMine(id: string, payload: ItemPayload): string | null {
    const item = this.items.any(id);
    if (!item) return null;
    if (!item.deleted) {
      this.updatePayload(id, payload);
      return id;
    }
    const recreated = this.edits.recreate(item, payload);
    if (recreated) this.schedule();
    return recreated?.id ?? null;
  }

  /** Creates below it that the server never had go with it: sent alone, they would name a parent that is gone. */
  remove(id: string): void {
    if (!this.edits.remove(id)) return;
    for (const below of descendantsOf(this.items.all(), id)) if (!this.confirmed.has(below.id)) this.dirty.add(below.id);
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

  // ---- Server state --------------------------------------------------------------------------

  decodeDto(dto: WorkspaceItemDto): WorkspaceItem {
    return decodeItemDto(dto, this.workspaceId, this.keyRing, this.decode);
  }

  /**
   * A state the server sent (or this device stored from it), opened as `decodeDto` does; an envelope
   * the server already sent at a lower version is a replay and leaves the item unreadable.
   */
  private decodeServerState(dto: WorkspaceItemDto): WorkspaceItem {
    if (this.ledger.isReplay(dto)) return { ...this.decodeDto({ ...dto, payload: null }), decodeError: REPLAYED_ITEM_MESSAGE };
    const item = this.decodeDto(dto);
    if (item.payload !== null) this.ledger.accept(dto);
    return item;
  }

  private persistLedger(): void {
    const changes = this.ledger.takeChanges();
    const store = this.envelopeStore;
    if (changes && store) this.persist(() => store.save(changes));
  }

  /** A newer server state becomes the base; it shows only where no edit of the item is pending. */
  private applyServer(item: WorkspaceItem): void {
    const known = this.confirmed.get(item.id);
    if (known && known.version > item.version) return;
    this.confirmed.set(item.id, item);
    if (!this.hasPendingChanges(item.id)) this.items.set(item);
  }

  private holdsSent(current: WorkspaceItem, op: ItemOp): boolean {
    if (op.op === "delete") return current.deleted;
    if (current.deleted || current.type !== op.type || current.parentId !== op.parentId || current.payload === null) return false;
    const context = { workspaceId: this.workspaceId, itemId: op.id, type: op.type, keyRing: this.keyRing };
    try {
      return deepEqual(this.decode(context, op.payload), current.payload);
    } catch {
      return false;
    }
  }

  /** The item back to its confirmed state, or gone when the server never had it. */
  private revert(id: string): void {
    const confirmed = this.confirmed.get(id);
    if (confirmed) this.items.set(confirmed);
    else this.items.delete(id);
  }

  // ---- Outbox --------------------------------------------------------------------------------

  private buildOp(id: string, before: readonly OutboxBatch[]): ItemOp | null {
    const last = lastOpOf(before, id);
    if (last?.op === "delete") return null;
    const confirmed = this.confirmed.get(id);
    const baseVersion = last ? last.baseVersion + 1 : confirmed && !confirmed.deleted ? confirmed.version : null;
    const item = this.items.any(id);
    if (!item || item.deleted) return baseVersion === null ? null : { op: "delete", id, baseVersion };
    if (!item.payload) return null;
    const context = { workspaceId: this.workspaceId, itemId: id, type: item.type, keyRing: this.keyRing };
    return {
      op: "upsert",
      id,
      type: item.type,
      parentId: item.parentId,
      sortKey: item.sortKey,
      payload: this.encode(context, item.payload),
      baseVersion: baseVersion ?? 0,
    };
  }

  private commit(): void {
    this.outbox.rewriteIfNeeded();
    if (this.dirty.size === 0) return;
    try {
      this.outbox.commit(this.dirty, (id, before) => this.buildOp(id, before), this.edits.nowIso());
    } catch (error) {
      this.emit({ status: "error", lastErrorCode: failureCode(error), lastErrorMessage: failureMessage(error) });
      throw error;
    }
    this.dirty.clear();
  }

  private async sendBatch(batch: OutboxBatch): Promise<void> {
    this.emit({ status: "saving" });
    let results: ItemOpResult[];
    try {
      await this.outbox.beginSend(batch);
      ({ results } = await this.api.items.batch(this.workspaceId, batch.ops));
    } catch (error) {
      this.outbox.endSend();
      this.fail(error, batch);
      throw error;
    }
    this.outbox.endSend();
    this.markOnline();
    const sent = opsById(batch);
    const answered = new Map<string, ItemOpResult>();
    // A result that names no operation sent is the server's mistake, not an instruction.
    for (const result of results) if (sent.has(result.id) && !answered.has(result.id)) answered.set(result.id, result);
    const unanswered = batch.ops.filter((op) => !answered.has(op.id));
    this.outbox.detach(batch);
    if (unanswered.length > 0) this.outbox.putFirst(newBatch(unanswered, batch.createdAt, batch.attempts));
    const carried: WorkspaceItemDto[] = [];
    for (const [id, result] of answered) reconcileResult(this.reconcileTarget, result, sent.get(id)!, carried);
    this.persistLedger();
    // Only now: until what replaces it is written, the sent batch's record is what the disk knows.
    this.outbox.unstore(batch);
    if (carried.length > 0) this.persist(() => this.persistence.saveItems(this.workspaceId, carried));
    if (unanswered.length > 0) {
      const count = unanswered.length === 1 ? "1 change" : `${unanswered.length} changes`;
      const fault = new SyncFault("INCOMPLETE_REPLY", `The server did not answer for ${count}; they were not saved.`);
      this.fail(fault);
      throw fault;
    }
    this.emit({ status: "idle", ...noError(), refusedBatch: null });
    await this.pull();
  }

  private persist(write: () => Promise<void>): void {
    this.writes.queue(write);
  }

  /** Resolves once every write queued so far has run. */
  settled(): Promise<void> {
    return this.writes.settled();
  }

  // ---- Failures ------------------------------------------------------------------------------

  private fail(error: unknown, batch?: OutboxBatch): void {
    if (isNetworkFailure(error)) {
      this.failures += 1;
      this.clearRetryTimer();
      if (!this.disposed) this.retryTimer = setTimeout(() => void this.retryNow(), retryDelayMs(this.failures));
      this.emit({ status: "offline", lastErrorCode: "NETWORK_ERROR", lastErrorMessage: failureMessage(error) });
      return;
    }
    const code = failureCode(error);
    const message = failureMessage(error);
    if (error instanceof SyncFault) this.report(message);
    const refusedBatch = batch && isLastingRefusal(error) ? { code, message, operations: batch.ops.length } : this.state.refusedBatch;
    this.emit({ status: "error", lastErrorCode: code, lastErrorMessage: message, refusedBatch });
  }

  private markOnline(): void {
    this.failures = 0;
    this.clearRetryTimer();
  }

  private clearRetryTimer(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  private emit(changes: SnapshotChange): void {
    if (this.disposed) return;
    this.state = { ...this.state, ...changes };
    this.snapshotStale = true;
    if (this.notifyQueued) return;
    this.notifyQueued = true;
    queueMicrotask(() => {
      this.notifyQueued = false;
      if (this.disposed) return;
      for (const listener of [...this.listeners]) listener();
    });
  }
}

function noError(): Pick<SyncSnapshot, "lastErrorCode" | "lastErrorMessage"> {
  return { lastErrorCode: null, lastErrorMessage: null };
}
