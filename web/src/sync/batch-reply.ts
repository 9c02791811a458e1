import type { ItemOpResult, WorkspaceItem, WorkspaceItemDto } from "@velorn/shared";
import type { SyncPersistence } from "../platform/local-store";
import type { AnsweredStates } from "./answered-states";
import type { ItemMap } from "./item-map";
import type { Outbox, Rebase } from "./outbox";
import { wrongAnswer } from "./answer-check";
import { opsById } from "./outbox-batches";
import type { OwnStates } from "./own-states";
import { reconcileResult, type ReconcileTarget } from "./reconcile";
import type { ServerStates } from "./server-states";
import type { ConflictEvent, ItemErrorEvent, OutboxBatch } from "./sync-types";
import type { WriteQueue } from "./write-queue";

export interface BatchRepliesOptions {
  workspaceId: string;
  persistence: SyncPersistence;
  writes: WriteQueue;
  outbox: Outbox;
  server: ServerStates;
  own: OwnStates;
  /** Where the states an answer carried are noted once stored. */
  storedAnswers: AnsweredStates;
  /** The items as shown on this device. */
  items: ItemMap;
  /** Ids edited since the last commit. */
  dirty: Set<string>;
  hasPendingChanges(id: string): boolean;
  /** A waiting operation rebuilt on another base (see `Outbox.drop`). */
  rebase: Rebase;
  editBase(id: string): WorkspaceItem | undefined;
  /** Tells of the conflict; settles once the user's side of it is kept on the device, and rejects when it could not be. */
  conflict(event: ConflictEvent): Promise<void>;
  refused(event: ItemErrorEvent): void;
  /** Tells the user's console why an answer was not taken. */
  report(text: string): void;
}

/** What taking in a sent batch's results left waiting. */
export interface TakenReplies {
  /** The operations the server did not answer. */
  unanswered: number;
  /** Why the user's side of a conflict could not be kept on the device, for each such conflict. */
  notKept: unknown[];
}

/** How the server's answers to sent batches are taken in. */
export class BatchReplies {
  private readonly reconcile: ReconcileTarget;
  /** The conflicts of the batch being taken in, each until its user's side is kept. */
  private readonly keeping = new Map<string, { event: ConflictEvent; kept: Promise<void> }>();

  constructor(private readonly options: BatchRepliesOptions) {
    const { server, own, items, outbox, dirty } = options;
    this.reconcile = {
      confirmed: server.confirmed,
      local: (id) => items.any(id),
      decode: (dto) => server.decode(dto),
      holdsSent: (current, op) => server.holdsSent(current, op),
      applyServer: (item: WorkspaceItem) => server.apply(item),
      acceptedOwn: (item) => own.accept(item),
      show: (item) => items.set(item),
      placeAgain: (item) => {
        items.set(item);
        dirty.add(item.id);
      },
      hasPendingChanges: (id) => options.hasPendingChanges(id),
      dropPending: (id) => {
        dirty.delete(id);
        // A conflict's waiting edits go only once the user's side of it is kept (see `take`).
        if (!this.keeping.has(id)) outbox.purge(id);
      },
      withdraw: (refused) => outbox.withdraw(refused, options.rebase),
      revert: (id) => server.revert(id),
      restoreBelow: (id, before) => server.restoreBelow(id, before),
      editBase: (id) => options.editBase(id),
      conflict: (event) => this.keeping.set(event.id, { event, kept: options.conflict(event) }),
      refused: (event) => options.refused(event),
    };
  }

  /**
   * A sent batch's results: each operation's result reconciled, the server states they carried
   * stored, and the operations left unanswered put back first, to be sent again. A conflict's waiting
   * edits are let go once the user's side of it is kept on the device; where it could not be, the
   * user's side shows again and its operation is put back with the unanswered ones, so that the
   * server offers the conflict again rather than the edit being lost with the keeping.
   */
  async take(batch: OutboxBatch, results: readonly ItemOpResult[]): Promise<TakenReplies> {
    const { outbox, server, own, storedAnswers, writes, persistence, workspaceId, items, dirty } = this.options;
    const sent = opsById(batch);
    const answered = new Map<string, ItemOpResult>();
    // A result that names no operation sent is the server's mistake, not an instruction; one that
    // carries the state of another item, type or workspace leaves its operation unanswered.
    for (const result of results) {
      const op = sent.get(result.id);
      if (!op || answered.has(result.id)) continue;
      const wrong = wrongAnswer(result, op, workspaceId, server.confirmed.get(op.id)?.type);
      if (wrong) this.options.report(wrong);
      else answered.set(result.id, result);
    }
    const unanswered = batch.ops.filter((op) => !answered.has(op.id));
    outbox.takeIn(batch);
    const carried: WorkspaceItemDto[] = [];
    for (const [id, result] of answered) {
      outbox.answered(id);
      reconcileResult(this.reconcile, result, sent.get(id)!, carried);
    }
    server.showHeldBack();
    // Whichever of these a crash keeps, the sent record stays until all are stored (see `settleSent`),
    // and the batch sent again is answered with the same states.
    writes.together(() => {
      server.persistLedger();
      own.persist();
      if (carried.length > 0) {
        writes.queue(async () => {
          await persistence.saveItems(workspaceId, carried);
          storedAnswers.kept(carried);
        });
      }
    });
    const keeping = [...this.keeping.values()];
    this.keeping.clear();
    const notKept: TakenReplies["notKept"] = [];
    for (const { event, kept } of keeping) {
      try {
        await kept;
        outbox.purge(event.id);
      } catch (reason) {
        notKept.push(reason);
        if (event.local && !dirty.has(event.id)) items.set(event.local);
        unanswered.push(sent.get(event.id)!);
      }
    }
    // Only now: until what the results changed is written, the sent batch's record is what the disk knows.
    outbox.settleSent(batch, unanswered);
    return { unanswered: unanswered.length - notKept.length, notKept };
  }
}
