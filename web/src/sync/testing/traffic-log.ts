// What the devices of a convergence run sent the server on the item routes and what it answered,
// kept per item and told in the edits' labels, so that a failing seed shows how each lost edit went:
// which operation carried it, on which base, and what the server made of it.
import type { ItemOp, ItemOpResult, WorkspaceItem, WorkspaceItemDto } from "@velorn/shared";
import { labelOf, marksOf, type ItemState } from "./convergence-protocol";
import type { Exchange } from "./fault-proxy";

/** Opens an item the server holds or is sent; its payload stays null when it does not open. */
export type OpenItem = (dto: WorkspaceItemDto) => WorkspaceItem;

export class TrafficLog {
  private readonly lines = new Map<string, string[]>();
  /** Exchanges heard so far: a line's number tells which lines came in one exchange, and in what order. */
  private exchanges = 0;

  constructor(
    private readonly workspaceId: string,
    private readonly open: OpenItem,
    private readonly label: (id: string) => string,
  ) {}

  /** One exchange of `device`'s, heard during `step`. */
  record(device: string, step: number, exchange: Exchange): void {
    const at = `#${++this.exchanges} step ${step}, ${device}`;
    const lost = exchange.delivered ? "" : " (the answer never reached the device)";
    const answer = exchange.answer && exchange.answer.status < 300 ? JSON.parse(exchange.answer.text) : null;
    const failed = exchange.fault === "5xx" ? " → 503 from the network" : exchange.answer && !answer ? ` → HTTP ${exchange.answer.status}` : "";
    if (exchange.route === "pull") {
      for (const dto of (answer?.items ?? []) as WorkspaceItemDto[]) this.add(dto.id, `${at} pulls ${this.describe(this.open(dto))}${lost}`);
      return;
    }
    const { ops } = JSON.parse(exchange.body) as { ops: ItemOp[] };
    const results = new Map(((answer?.results ?? []) as ItemOpResult[]).map((result) => [result.id, result]));
    ops.forEach((op, index) => {
      const result = results.get(op.id);
      const outcome = failed || (!answer ? " → unanswered" : result ? ` → ${this.outcome(result)}` : " → no result for it");
      this.add(op.id, `${at} sends, as operation ${index + 1} of ${ops.length}, ${this.describeOp(op)}${outcome}${lost}`);
    });
  }

  of(id: string): readonly string[] {
    return this.lines.get(id) ?? [];
  }

  /** An item state in a line: version, place, whether deleted, and the edits it carries. */
  describe(item: Pick<ItemState, "version" | "parentId" | "deleted" | "payload"> & { seq?: number }): string {
    const seq = item.seq === undefined ? "" : ` seq ${item.seq}`;
    const marks = item.payload === null ? "unreadable" : marksOf(item).map(labelOf).join(" ") || "no edits";
    return `v${item.version}${seq} under ${item.parentId === null ? "the root" : this.label(item.parentId)}${item.deleted ? ", deleted" : ""}: ${marks}`;
  }

  private describeOp(op: ItemOp): string {
    if (op.op === "delete") return `delete on v${op.baseVersion}${op.seenSeq === undefined ? "" : `, seen to seq ${op.seenSeq}`}`;
    const sealed = this.open({
      id: op.id, workspaceId: this.workspaceId, type: op.type, parentId: op.parentId, collectionId: null, sortKey: op.sortKey, payload: op.payload,
      version: op.baseVersion + 1, seq: 0, deleted: false, updatedAt: new Date(0).toISOString(), updatedBy: "",
    });
    return `upsert on v${op.baseVersion} of ${this.describe(sealed)}`;
  }

  private outcome(result: ItemOpResult): string {
    switch (result.status) {
      case "ok":
        return `ok, ${this.describe(this.open(result.item))}`;
      case "conflict":
        return `conflict, the server holds ${this.describe(this.open(result.current))}`;
      case "error":
        return `refused (${result.code})`;
    }
  }

  private add(id: string, line: string): void {
    const lines = this.lines.get(id) ?? [];
    lines.push(line);
    this.lines.set(id, lines);
  }
}
