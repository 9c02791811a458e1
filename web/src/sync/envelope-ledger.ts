import type { WorkspaceItemDto } from "@velorn/shared";
import { z } from "zod";

export const REPLAYED_ITEM_MESSAGE = "The server sent an earlier version of this item again";

/** Per item, the nonce of every envelope accepted from the server, with the version it came with first. */
export const AcceptedEnvelopes = z.record(z.string(), z.record(z.string(), z.int()));
export type AcceptedEnvelopes = z.infer<typeof AcceptedEnvelopes>;

/** Where a workspace's accepted envelopes outlive the engine. */
export interface EnvelopeLedgerStore {
  load(): Promise<AcceptedEnvelopes | null>;
  save(envelopes: AcceptedEnvelopes): Promise<void>;
}

/**
 * The envelopes this device accepted of a workspace's items. Only the payload is bound to its item;
 * its version is a plain field the server sets, so the server could serve an item's older envelope
 * again under a newer version and undo an edit. Each envelope has a fresh nonce, so an envelope seen
 * before at a lower version is a replay. A deletion keeps the item's last envelope at a new version,
 * which is no replay: a deleted item shows nothing of it.
 */
export class EnvelopeLedger {
  private accepted: AcceptedEnvelopes = {};
  private changed = false;

  restore(envelopes: AcceptedEnvelopes | null): void {
    if (envelopes) this.accepted = { ...envelopes, ...this.accepted };
  }

  isReplay(dto: WorkspaceItemDto): boolean {
    const nonce = nonceOf(dto);
    if (nonce === null || dto.deleted) return false;
    const first = this.accepted[dto.id]?.[nonce];
    return first !== undefined && first < dto.version;
  }

  accept(dto: WorkspaceItemDto): void {
    const nonce = nonceOf(dto);
    if (nonce === null) return;
    // Without a prototype the record is a plain table from the start: every nonce is a new key, and
    // adding new keys to ordinary objects builds the engine a new object shape for each of them.
    const seen = (this.accepted[dto.id] ??= Object.create(null) as Record<string, number>);
    const first = seen[nonce];
    if (first !== undefined && first <= dto.version) return;
    seen[nonce] = dto.version;
    this.changed = true;
  }

  /** What to store, once per change; null when nothing changed since the last call. */
  takeChanges(): AcceptedEnvelopes | null {
    if (!this.changed) return null;
    this.changed = false;
    return this.accepted;
  }
}

function nonceOf(dto: WorkspaceItemDto): string | null {
  return dto.payload && dto.payload.v === 1 ? dto.payload.nonce : null;
}
