import { deepEqual, type ItemOp, type ItemOpResult, type WorkspaceItem, type WorkspaceItemDto } from "@velorn/shared";
import { isReplayed } from "./envelope-ledger";
import type { ConflictEvent, ItemErrorEvent } from "./sync-types";

/** What reconciling a batch's results reads and changes of the engine. */
export interface ReconcileTarget {
  confirmed: Map<string, WorkspaceItem>;
  local(id: string): WorkspaceItem | undefined;
  decode(dto: WorkspaceItemDto): WorkspaceItem;
  /** Whether the server's state is what the operation asked for: it was applied, by an earlier send of it. */
  holdsSent(current: WorkspaceItem, sent: ItemOp): boolean;
  applyServer(item: WorkspaceItem): void;
  /** The state the server made from this device's own operation. */
  acceptedOwn(item: WorkspaceItem): void;
  show(item: WorkspaceItem): void;
  /** The item shown in this state and made an edit to send again: the user's place for it on the server's version. */
  placeAgain(item: WorkspaceItem): void;
  hasPendingChanges(id: string): boolean;
  /** Drops every edit of the item that waits, committed or not. */
  dropPending(id: string): void;
  /** Takes back the refused operation: the item's later edits still wait, on the version the server kept. */
  withdraw(refused: ItemOp): void;
  revert(id: string): void;
  /** Undoes what the item's edit (`before`: the item as it left it) did to its subtree here. */
  restoreBelow(id: string, before: WorkspaceItem | undefined): void;
  /** The item as this device held it before the edits of it that wait. */
  editBase(id: string): WorkspaceItem | undefined;
  conflict(event: ConflictEvent): void;
  refused(event: ItemErrorEvent): void;
}

/**
 * One operation's result taken in: accepted, a conflict (absorbed when both sides hold the same
 * content or the server holds what was sent, else raised with the server's state shown; a state older
 * than the confirmed one is not taken) or a refusal (the item back to its confirmed state, unless the
 * user changed it again since: those changes still go). Server states to store are added to `carried`.
 */
export function reconcileResult(target: ReconcileTarget, result: ItemOpResult, sent: ItemOp, carried: WorkspaceItemDto[]): void {
  if (result.status === "ok") {
    const accepted = target.decode(result.item);
    if (!isReplayed(accepted)) carried.push(result.item);
    target.acceptedOwn(accepted);
    target.applyServer(accepted);
    return;
  }
  if (result.status === "conflict") {
    // As everywhere a server state comes in, one older than the confirmed state is not taken.
    const offered = target.decode(result.current);
    const known = target.confirmed.get(result.id);
    const current = known && known.version > offered.version ? known : offered;
    if (current === offered) {
      if (!isReplayed(current)) carried.push(result.current);
      // A batch sent again after a crash or a lost reply meets its own earlier success.
      if (target.holdsSent(current, sent)) {
        target.acceptedOwn(current);
        target.applyServer(current);
        return;
      }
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
      if (target.hasPendingChanges(result.id)) return;
      // Another device's new key for the item (a sibling's move re-keys its neighbours) does not undo the user's reorder.
      const reordered = local.sortKey !== current.sortKey && local.sortKey !== target.editBase(result.id)?.sortKey;
      if (reordered) target.placeAgain({ ...current, sortKey: local.sortKey });
      else target.show(current);
      return;
    }
    // Told before the pending edits go, so that whoever keeps the user's side can do so first.
    target.conflict({ id: result.id, local, current, base: target.editBase(result.id) });
    target.dropPending(result.id);
    target.show(current);
    target.restoreBelow(result.id, local);
    return;
  }
  const local = target.local(result.id);
  target.withdraw(sent);
  if (!target.hasPendingChanges(result.id)) target.revert(result.id);
  target.refused({ id: result.id, code: result.code, message: result.message, local });
}
