import {
  copyName,
  buildItemTree,
  deepEqual,
  descendantsOf,
  keyBeforeAll,
  compareSiblings,
  newEntityId,
  openItemPayload,
  payloadSchemas,
  sealItemPayload,
  validateParent,
  type Envelope,
  type ItemCryptoContext,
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
import type { ApiClient } from "../api/api-client";
import type { SyncPersistence } from "../platform/local-store";
import { cutIntoBatches, lastOpOf, mergeOps, newBatch, opsById } from "./outbox-batches";
import { placeAt } from "./sibling-keys";
import { failureCode, failureMessage, isLastingRefusal, isNetworkFailure, retryDelayMs } from "./sync-failure";
import {
  INITIAL_SNAPSHOT,
  PULL_PAGE_SIZE,
  RETRY_EVENTS,
  type ConflictEvent,
  type ItemErrorEvent,
  type OutboxBatch,
  type SyncSnapshot,
} from "./sync-types";

export type SyncApi = Pick<ApiClient, "items">;
export type RetryEvents = Pick<EventTarget, "addEventListener" | "removeEventListener">;
export type PayloadEncoder = (context: ItemCryptoContext, payload: ItemPayload) => Envelope;
export type PayloadDecoder = (context: ItemCryptoContext & { type: ItemType }, envelope: Envelope) => ItemPayload;

export interface SyncEngineOptions {
  workspaceId: string;
  userId: string;
  api: SyncApi;
  keyRing: WorkspaceKeyLookup;
  persistence: SyncPersistence;
  retryEvents?: RetryEvents | null;
  encode?: PayloadEncoder;
  decode?: PayloadDecoder;
  /** Milliseconds since the epoch. */
  now?: () => number;
}

const defaultDecode: PayloadDecoder = (context, envelope) =>
  openItemPayload(context, envelope, payloadSchemas[context.type]) as ItemPayload;

type Listener = () => void;
type SnapshotChange = Partial<Omit<SyncSnapshot, "items">>;
type Sibling = Pick<WorkspaceItem, "type" | "parentId">;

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

  private readonly items = new Map<string, WorkspaceItem>();
  /** Parent id (null: the root) to the ids of items under it, deleted ones too. */
  private readonly childIds = new Map<string | null, Set<string>>();
  private readonly confirmed = new Map<string, WorkspaceItem>();
  private readonly dirty = new Set<string>();
  private outbox: OutboxBatch[] = [];
  private inFlightBatch: OutboxBatch | null = null;
  private inFlight: Promise<void> | null = null;
  private loading: Promise<void> | null = null;
  private writes: Promise<void> = Promise.resolve();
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

  private readonly onRetryEvent = () => {
    if (this.state.status === "offline") void this.retryNow();
  };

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
      this.snapshot = { ...this.state, items: new Map(this.items) };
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

  tree(): ItemTreeNode<WorkspaceItem>[] {
    return buildItemTree([...this.items.values()].filter((item) => item.type !== "environment"));
  }

  hasPendingChanges(id: string): boolean {
    return this.dirty.has(id) || this.outbox.some((batch) => opsById(batch).has(id));
  }

  /** True while any edit waits to be committed or confirmed. */
  hasAnyPendingChanges(): boolean {
    return this.dirty.size > 0 || this.outbox.length > 0;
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
    const [stored, lastSeq, records] = await Promise.all([
      this.persistence.loadItems(this.workspaceId),
      this.persistence.getLastSeq(this.workspaceId),
      this.persistence.outbox.peek(this.workspaceId),
    ]);
    this.hydrated = true;
    for (const dto of stored) this.applyServer(this.decodeDto(dto));
    const batches = [...records]
      .sort((a, b) => a.id - b.id)
      .map((record): OutboxBatch => ({ ops: record.ops, createdAt: record.createdAt, attempts: record.attempts, persistedId: record.id }));
    this.outbox = [...batches, ...this.outbox];
    for (const batch of batches) for (const op of batch.ops) this.replay(op, batch.createdAt);
    if (stored.length > 0 || batches.length > 0 || lastSeq > 0) this.emit({ loaded: true, lastSeq });
  }

  /** A stored operation applied again as the local edit it was, after a restart. */
  private replay(op: ItemOp, createdAt: string): void {
    const existing = this.items.get(op.id);
    if (op.op === "delete") {
      if (existing) this.markDeleted(existing);
      return;
    }
    const rebuilt = this.decodeDto({
      id: op.id,
      workspaceId: this.workspaceId,
      type: op.type,
      parentId: op.parentId,
      collectionId: this.collectionIdFor(op.type, op.id, op.parentId),
      sortKey: op.sortKey,
      payload: op.payload,
      version: existing?.version ?? 0,
      seq: existing?.seq ?? 0,
      deleted: false,
      updatedAt: createdAt,
      updatedBy: this.userId,
    });
    if (rebuilt.decodeError !== undefined && existing) return;
    this.setItem(rebuilt);
  }

  private async fetchChanges(since: number): Promise<number> {
    for (;;) {
      const page = await this.api.items.changes(this.workspaceId, since, PULL_PAGE_SIZE);
      this.markOnline();
      for (const dto of page.items) this.applyServer(this.decodeDto(dto));
      since = page.nextSince;
      const seq = since;
      const items = page.items;
      this.persist(async () => {
        if (items.length > 0) await this.persistence.saveItems(this.workspaceId, items);
        await this.persistence.setLastSeq(this.workspaceId, seq);
      });
      if (!page.hasMore) return since;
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
    const settles = status === "offline" || status === "loading" || (status === "error" && !pending);
    this.emit(settles ? { lastSeq, status: "idle", ...noError() } : { lastSeq });
    if (status === "offline" && pending) this.flush().catch(() => undefined);
  }

  async flush(): Promise<void> {
    while (this.inFlight) await this.inFlight.catch(() => undefined);
    if (this.disposed) return;
    this.commit();
    const first = this.outbox[0];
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
    await this.flush();
  }

  /**
   * Drops the batch the server refused for good, at the user's word: its items go back to what the
   * server holds. Later batches stay and are sent.
   */
  async discardRefusedBatch(): Promise<void> {
    const refused = this.outbox[0];
    if (!this.state.refusedBatch || !refused || refused === this.inFlightBatch) return;
    this.outbox = this.outbox.slice(1);
    this.persist(async () => {
      if (refused.persistedId !== null) await this.persistence.outbox.remove(refused.persistedId);
    });
    for (const op of refused.ops) if (!this.hasPendingChanges(op.id)) this.revert(op.id);
    this.emit({ status: "idle", ...noError(), refusedBatch: null });
    await this.flush();
  }

  // ---- Edits ---------------------------------------------------------------------------------

  createCollection(name: string): WorkspaceItem {
    const rootCollections = this.children(null).filter((item) => item.type === "collection");
    const payload = payloadSchemas.collection.parse({ name });
    const item = this.newItem("collection", null, keyBeforeAll(rootCollections.map((each) => each.sortKey)), payload);
    this.touch(item);
    this.schedule();
    return item;
  }

  createRequest(parentId: string, fields: Record<string, unknown> = {}): WorkspaceItem {
    const payload = payloadSchemas.request.parse(fields);
    const item = this.placeNew("request", parentId, payload);
    this.schedule();
    return item;
  }

  createFolder(parentId: string, name = "New Folder"): WorkspaceItem | null {
    if (validateParent(this.chainFrom(parentId), { id: "", type: "folder" }, parentId) !== null) return null;
    const item = this.placeNew("folder", parentId, payloadSchemas.folder.parse({ name }));
    this.schedule();
    return item;
  }

  createItem(type: ItemType, parentId: string | null, fields: Record<string, unknown> = {}): WorkspaceItem | null {
    if (validateParent(this.chainFrom(parentId), { id: "", type }, parentId) !== null) return null;
    const item = this.placeNew(type, parentId, payloadSchemas[type].parse(fields) as ItemPayload);
    this.schedule();
    return item;
  }

  move(id: string, newParentId: string | null, beforeId: string | null): ParentRefusal | null {
    const item = this.get(id);
    if (!item || item.decodeError !== undefined) return "invalid_parent";
    const refusal = validateParent(this.allItems(), item, newParentId);
    if (refusal !== null) return refusal;
    const siblings = this.siblingsOf({ type: item.type, parentId: newParentId }).filter((each) => each.id !== id);
    const found = beforeId === null ? -1 : siblings.findIndex((each) => each.id === beforeId);
    const sortKey = this.placeAmong(siblings, found === -1 ? siblings.length : found);
    const collectionId = this.collectionIdFor(item.type, item.id, newParentId);
    if (collectionId !== item.collectionId) {
      for (const below of descendantsOf(this.allItems(), id)) this.setItem({ ...below, collectionId });
    }
    this.touch({ ...item, parentId: newParentId, sortKey, collectionId });
    this.schedule();
    return null;
  }

  duplicate(id: string): WorkspaceItem | null {
    const source = this.get(id);
    if (!source || !source.payload || source.decodeError !== undefined) return null;
    // Right after the source: between it and its next sibling.
    const siblings = this.siblingsOf(source);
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
      queue.push(...this.orderedChildren(original.id));
    }
    this.schedule();
    return top;
  }

  rename(id: string, name: string): void {
    const item = this.get(id);
    if (item?.payload) this.updatePayload(id, { ...item.payload, name } as ItemPayload);
  }

  updatePayload(id: string, payload: ItemPayload): void {
    const item = this.get(id);
    if (!item || item.decodeError !== undefined) return;
    this.touch({ ...item, payload: payloadSchemas[item.type].parse(payload) as ItemPayload });
    this.schedule();
  }

  /** Keep mine: the user's version, sent on top of the server's current one. */
  keepMine(id: string, payload: ItemPayload): void {
    this.updatePayload(id, payload);
  }

  remove(id: string): void {
    const item = this.get(id);
    if (!item) return;
    this.markDeleted(item);
    this.dirty.add(id);
    this.schedule();
  }

  // ---- Edit helpers --------------------------------------------------------------------------

  private allItems(): WorkspaceItem[] {
    return [...this.items.values()];
  }

  /**
   * The live parent and its live ancestors: all that the parent rules look at for a new item, which
   * has nothing below it. Checking a new item against these alone keeps an import of thousands of
   * items from scanning the whole workspace for each one.
   */
  private chainFrom(parentId: string | null): WorkspaceItem[] {
    const chain: WorkspaceItem[] = [];
    const seen = new Set<string>();
    for (let id = parentId; id !== null && !seen.has(id); ) {
      const item = this.get(id);
      if (!item) break;
      chain.push(item);
      seen.add(id);
      id = item.parentId;
    }
    return chain;
  }

  /** The live siblings an item at this place orders against: at the root, only those of its type. */
  private siblingsOf(place: Sibling): WorkspaceItem[] {
    const siblings = this.orderedChildren(place.parentId);
    return place.parentId === null ? siblings.filter((each) => each.type === place.type) : siblings;
  }

  private placeNew(type: ItemType, parentId: string | null, payload: ItemPayload): WorkspaceItem {
    const siblings = this.siblingsOf({ type, parentId });
    const item = this.newItem(type, parentId, this.placeAmong(siblings, siblings.length), payload);
    this.touch(item);
    return item;
  }

  /** A key for the place; siblings that have to move to keep keys short are touched as moves. */
  private placeAmong(siblings: readonly WorkspaceItem[], index: number): string {
    const { key, rekeyed } = placeAt(siblings, index);
    for (const { item, sortKey } of rekeyed) {
      if (item.payload && item.decodeError === undefined) this.touch({ ...item, sortKey });
    }
    return key;
  }

  private collectionIdFor(type: ItemType, id: string, parentId: string | null): string | null {
    if (type === "collection") return id;
    if (parentId === null) return null;
    return this.items.get(parentId)?.collectionId ?? null;
  }

  private nowIso(): string {
    return new Date(this.now()).toISOString();
  }

  private newItem(type: ItemType, parentId: string | null, sortKey: string, payload: ItemPayload): WorkspaceItem {
    const id = newEntityId(this.now());
    return {
      id,
      workspaceId: this.workspaceId,
      type,
      parentId,
      collectionId: this.collectionIdFor(type, id, parentId),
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
    this.setItem({ ...item, updatedAt: this.nowIso(), updatedBy: this.userId });
    this.dirty.add(item.id);
  }

  /** The item and everything below it deleted in memory; only the item itself becomes an operation. */
  private markDeleted(item: WorkspaceItem): void {
    for (const below of descendantsOf(this.allItems(), item.id)) this.setItem({ ...below, deleted: true });
    this.setItem({ ...item, deleted: true, updatedAt: this.nowIso(), updatedBy: this.userId });
  }

  private setItem(item: WorkspaceItem): void {
    const previous = this.items.get(item.id);
    if (previous && previous.parentId !== item.parentId) this.childIds.get(previous.parentId)?.delete(item.id);
    this.items.set(item.id, item);
    let siblings = this.childIds.get(item.parentId);
    if (!siblings) {
      siblings = new Set();
      this.childIds.set(item.parentId, siblings);
    }
    siblings.add(item.id);
  }

  private deleteItem(id: string): void {
    const previous = this.items.get(id);
    if (!previous) return;
    this.childIds.get(previous.parentId)?.delete(id);
    this.items.delete(id);
  }

  /** Publishes the edit, commits it and, unless offline, sends it. */
  private schedule(): void {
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
    const { payload, ...fields } = dto;
    const item: WorkspaceItem = {
      id: fields.id,
      workspaceId: fields.workspaceId,
      type: fields.type,
      parentId: fields.parentId,
      collectionId: fields.collectionId,
      sortKey: fields.sortKey,
      version: fields.version,
      seq: fields.seq,
      deleted: fields.deleted,
      updatedAt: fields.updatedAt,
      updatedBy: fields.updatedBy,
      payload: null,
    };
    if (payload === null) return item;
    try {
      item.payload = this.decode({ workspaceId: dto.workspaceId, itemId: dto.id, type: dto.type, keyRing: this.keyRing }, payload);
    } catch (error) {
      item.decodeError = error instanceof Error && error.message ? error.message : "decode failed";
    }
    return item;
  }

  /** A newer server state becomes the base; it shows only where no edit of the item is pending. */
  private applyServer(item: WorkspaceItem): void {
    const known = this.confirmed.get(item.id);
    if (known && known.version > item.version) return;
    this.confirmed.set(item.id, item);
    if (!this.hasPendingChanges(item.id)) this.setItem(item);
  }

  // ---- Outbox --------------------------------------------------------------------------------

  private buildOp(id: string, before: readonly OutboxBatch[]): ItemOp | null {
    const last = lastOpOf(before, id);
    if (last?.op === "delete") return null;
    const confirmed = this.confirmed.get(id);
    const baseVersion = last ? last.baseVersion + 1 : confirmed && !confirmed.deleted ? confirmed.version : null;
    const item = this.items.get(id);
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
    if (this.dirty.size === 0) return;
    const last = this.outbox[this.outbox.length - 1];
    const mergeable = last && last !== this.inFlightBatch && last.attempts === 0 ? last : null;
    const before = mergeable ? this.outbox.slice(0, -1) : this.outbox;
    const fresh = new Map<string, ItemOp | null>();
    try {
      for (const id of this.dirty) fresh.set(id, this.buildOp(id, before));
    } catch (error) {
      this.emit({ status: "error", lastErrorCode: failureCode(error), lastErrorMessage: failureMessage(error) });
      throw error;
    }
    this.dirty.clear();
    const batches = cutIntoBatches(mergeOps(mergeable?.ops ?? [], fresh), mergeable?.createdAt ?? this.nowIso());
    for (const batch of batches) this.storeBatch(batch);
    if (mergeable) {
      this.unstoreBatch(mergeable);
      this.outbox = this.outbox.slice(0, -1);
    }
    this.outbox = [...this.outbox, ...batches];
  }

  private storeBatch(batch: OutboxBatch): void {
    this.persist(async () => {
      const record = await this.persistence.outbox.add(this.workspaceId, { ops: batch.ops, createdAt: batch.createdAt });
      batch.persistedId = record.id;
    });
  }

  private unstoreBatch(batch: OutboxBatch): void {
    this.persist(async () => {
      if (batch.persistedId !== null) await this.persistence.outbox.remove(batch.persistedId);
    });
  }

  private async sendBatch(batch: OutboxBatch): Promise<void> {
    this.inFlightBatch = batch;
    this.emit({ status: "saving" });
    let results: ItemOpResult[];
    try {
      ({ results } = await this.api.items.batch(this.workspaceId, batch.ops));
    } catch (error) {
      this.inFlightBatch = null;
      batch.attempts += 1;
      const code = failureCode(error);
      this.persist(async () => {
        if (batch.persistedId !== null) await this.persistence.outbox.markFailed(batch.persistedId, code);
      });
      this.fail(error, batch);
      throw error;
    }
    this.inFlightBatch = null;
    this.outbox = this.outbox.filter((each) => each !== batch);
    this.unstoreBatch(batch);
    this.markOnline();
    const carried: WorkspaceItemDto[] = [];
    for (const result of results) this.reconcile(result, carried);
    if (carried.length > 0) this.persist(() => this.persistence.saveItems(this.workspaceId, carried));
    this.emit({ status: "idle", ...noError(), refusedBatch: null });
    await this.pull();
  }

  private reconcile(result: ItemOpResult, carried: WorkspaceItemDto[]): void {
    if (result.status === "ok") {
      carried.push(result.item);
      this.applyServer(this.decodeDto(result.item));
      return;
    }
    if (result.status === "conflict") {
      carried.push(result.current);
      const current = this.decodeDto(result.current);
      this.confirmed.set(result.id, current);
      const local = this.items.get(result.id);
      const equal =
        local !== undefined &&
        !local.deleted &&
        !current.deleted &&
        local.parentId === current.parentId &&
        deepEqual(local.payload, current.payload);
      if (equal) {
        if (!this.hasPendingChanges(result.id)) this.setItem(current);
        return;
      }
      this.dirty.delete(result.id);
      this.purge(result.id);
      this.setItem(current);
      for (const handler of [...this.conflictHandlers]) handler({ id: result.id, local, current });
      return;
    }
    const local = this.items.get(result.id);
    this.dirty.delete(result.id);
    this.purge(result.id);
    this.revert(result.id);
    for (const handler of [...this.errorHandlers]) handler({ id: result.id, code: result.code, message: result.message, local });
  }

  /** The item back to its confirmed state, or gone when the server never had it. */
  private revert(id: string): void {
    const confirmed = this.confirmed.get(id);
    if (confirmed) this.setItem(confirmed);
    else this.deleteItem(id);
  }

  /** Takes every operation of the id out of the outbox; the batches from the first one holding it are stored anew. */
  private purge(id: string): void {
    const first = this.outbox.findIndex((batch) => opsById(batch).has(id));
    if (first === -1) return;
    const kept = this.outbox.slice(0, first);
    for (const batch of this.outbox.slice(first)) {
      this.unstoreBatch(batch);
      const ops = batch.ops.filter((op) => op.id !== id);
      if (ops.length === 0) continue;
      const copy = newBatch(ops, batch.createdAt, batch.attempts);
      this.storeBatch(copy);
      kept.push(copy);
    }
    this.outbox = kept;
  }

  /** Stored writes run one after another in the order queued; a failed one does not stop the rest. */
  private persist(write: () => Promise<void>): void {
    this.writes = this.writes.then(write).catch(() => undefined);
  }

  /** Resolves once every write queued so far has run. */
  settled(): Promise<void> {
    return this.writes;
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
