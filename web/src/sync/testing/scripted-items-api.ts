import type { ItemBatchResponse, ItemChangesResponse, ItemOp, ItemOpResult, WorkspaceItemDto } from "@velorn/shared";
import type { SyncApi } from "../sync-engine";

type BatchAnswer = ((ops: ItemOp[]) => ItemOpResult[] | Promise<ItemOpResult[]>) | Error;

const writer = "0190aaaa-0000-7000-8000-000000000001";

/**
 * A stand-in for the server's item routes with the server's own rules: an upsert or delete is taken
 * when it names the stored version (versions rise by one, every change takes the next sequence
 * number), else the stored item comes back as a conflict. Tests may script the next batch replies
 * (an error, or results of their own) and hold replies back to see what happens meanwhile.
 */
export class ScriptedItemsApi implements SyncApi {
  readonly sentBatches: ItemOp[][] = [];
  readonly pulls: number[] = [];
  readonly stored = new Map<string, WorkspaceItemDto>();
  seq = 0;
  pageSize = 500;
  private readonly batchAnswers: BatchAnswer[] = [];
  private readonly pullFailures: Error[] = [];
  private holds: Array<{ release: () => void; released: Promise<void> }> = [];

  constructor(readonly workspaceId: string) {}

  /** The next batch replies, in order; after them the rules above apply. */
  answerBatches(...answers: BatchAnswer[]): this {
    this.batchAnswers.push(...answers);
    return this;
  }

  failPulls(...errors: Error[]): this {
    this.pullFailures.push(...errors);
    return this;
  }

  /** Holds the next batch reply until the returned release is called. */
  holdNextBatch(): () => void {
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    this.holds.push({ release, released });
    return release;
  }

  /** Applies operations by the rules; also how a test plays another device's change. */
  apply(ops: readonly ItemOp[], by = writer): ItemOpResult[] {
    return ops.map((op) => {
      const existing = this.stored.get(op.id);
      const expected = existing?.version ?? 0;
      if (op.baseVersion !== expected || (existing?.deleted && op.op === "upsert")) {
        return existing
          ? { status: "conflict", id: op.id, current: structuredClone(existing) }
          : { status: "error", id: op.id, code: "NOT_FOUND", message: "This item doesn't exist any more." };
      }
      this.seq += 1;
      const item: WorkspaceItemDto =
        op.op === "delete"
          ? { ...existing!, deleted: true, version: expected + 1, seq: this.seq, updatedBy: by }
          : {
              id: op.id,
              workspaceId: this.workspaceId,
              type: op.type,
              parentId: op.parentId,
              collectionId: op.type === "collection" ? op.id : op.parentId === null ? null : (this.stored.get(op.parentId)?.collectionId ?? null),
              sortKey: op.sortKey,
              payload: op.payload,
              version: expected + 1,
              seq: this.seq,
              deleted: false,
              updatedAt: "2026-03-01T10:00:00.000Z",
              updatedBy: by,
            };
      this.stored.set(op.id, item);
      return { status: "ok", id: op.id, item: structuredClone(item) };
    });
  }

  readonly items: SyncApi["items"] = {
    changes: async (_workspaceId: string, since: number, limit = 500): Promise<ItemChangesResponse> => {
      this.pulls.push(since);
      const failure = this.pullFailures.shift();
      if (failure) throw failure;
      const newer = [...this.stored.values()].filter((item) => item.seq > since).sort((a, b) => a.seq - b.seq);
      const page = newer.slice(0, Math.min(limit, this.pageSize));
      return {
        items: structuredClone(page),
        nextSince: page.length > 0 ? page[page.length - 1]!.seq : since,
        hasMore: newer.length > page.length,
        workspaceSeq: this.seq,
      };
    },
    batch: async (_workspaceId: string, ops: ItemOp[]): Promise<ItemBatchResponse> => {
      this.sentBatches.push(structuredClone(ops));
      const hold = this.holds.shift();
      if (hold) await hold.released;
      const answer = this.batchAnswers.shift();
      if (answer instanceof Error) throw answer;
      const results = answer ? await answer(ops) : this.apply(ops);
      return { results, workspaceSeq: this.seq };
    },
  };
}
