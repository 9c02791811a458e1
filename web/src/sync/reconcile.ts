import { deepEqual, type ItemOpResult, type WorkspaceItem, type WorkspaceItemDto } from "@velorn/shared";
import type { ConflictEvent, ItemErrorEvent } from "./sync-types";

/** What reconciling a batch's results reads and changes of the engine. */
export interface ReconcileTarget {
  confirmed: Map<string, WorkspaceItem>;
  local(id: string): WorkspaceItem | undefined;
  decode(dto: WorkspaceItemDto): WorkspaceItem;
  applyServer(item: WorkspaceItem): void;
  show(item: WorkspaceItem): void;
  hasPendingChanges(id: string): boolean;
  /** Drops every edit of the item that waits, committed or not. */
  dropPending(id: string): void;
  revert(id: string): void;
  conflict(event: ConflictEvent): void;
  refused(event: ItemErrorEvent): void;
}

/**
 * One operation's result taken in: accepted, a conflict (absorbed when both sides hold the same
 * content, else raised with the server's state shown; a state older than the confirmed one is not
 * taken) or a refusal (the item back to its confirmed state). Server states to store are added to
 * `carried`.
 */
export function reconcileResult(target: ReconcileTarget, result: ItemOpResult, carried: WorkspaceItemDto[]): void {
  if (result.status === "ok") {
    carried.push(result.item);
    target.applyServer(target.decode(result.item));
    return;
  }
  if (result.status === "conflict") {
    // As everywhere a server state comes in, one older than the confirmed state is not taken.
    const offered = target.decode(result.current);
    const known = target.confirmed.get(result.id);
    const current = known && known.version > offered.version ? known : offered;
    if (current === offered) {
      carried.push(result.current);
      target.confirmed.set(result.id, current);
    }
    const local = target.local(result.id);
    const equal =
      local !== undefined &&
      !local.deleted &&
      !current.deleted &&
      local.parentId === current.parentId &&
      deepEqual(local.payload, current.payload);
    if (equal) {
      if (!target.hasPendingChanges(result.id)) target.show(current);
      return;
    }
    target.dropPending(result.id);
    target.show(current);
    target.conflict({ id: result.id, local, current });
    return;
  }
  const local = target.local(result.id);
  target.dropPending(result.id);
  target.revert(result.id);
  target.refused({ id: result.id, code: result.code, message: result.message, local });
}
