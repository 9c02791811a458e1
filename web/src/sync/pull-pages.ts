import type { WorkspaceItemDto } from "@velorn/shared";
import type { SyncPersistence } from "../platform/local-store";
import type { SyncApi } from "./sync-api";
import { SyncFault } from "./sync-failure";
import { PULL_PAGE_SIZE } from "./sync-types";
import type { WriteQueue } from "./write-queue";

export interface PullTarget {
  workspaceId: string;
  api: SyncApi;
  persistence: SyncPersistence;
  writes: WriteQueue;
  /** The server answered. */
  reached(): void;
  /** True when the state is to be stored: taken as the item's newest, not refused as an earlier one. */
  apply(dto: WorkspaceItemDto): boolean;
  /** The states to store that the disk does not already hold from a batch's answer. */
  notStored(items: readonly WorkspaceItemDto[]): WorkspaceItemDto[];
}

/** Every page of changes after `since`, applied and stored; resolves with the sequence number reached. */
export async function fetchChanges(target: PullTarget, since: number): Promise<number> {
  for (;;) {
    const page = await target.api.items.changes(target.workspaceId, since, PULL_PAGE_SIZE);
    target.reached();
    // Asked again from the same place, such a server would answer the same page for ever.
    if (page.hasMore && page.nextSince <= since) {
      throw new SyncFault("PULL_STALLED", "The server's list of changes did not move on; changes stopped at the same place.");
    }
    // A page that comes late holds states older than those taken since: storing them would put them
    // over the newer ones, to be read after a restart as earlier versions served again.
    const items = page.items.filter((dto) => target.apply(dto));
    since = page.nextSince;
    const seq = since;
    // One page waits to be stored while the next is fetched, no more: a store slower than the server
    // would otherwise gather every page of a first pull in memory before the first was written.
    await target.writes.settled();
    target.writes.queue(async () => {
      const fresh = target.notStored(items);
      if (fresh.length > 0) await target.persistence.saveItems(target.workspaceId, fresh);
      await target.persistence.setLastSeq(target.workspaceId, seq);
    });
    if (!page.hasMore) return since;
  }
}
