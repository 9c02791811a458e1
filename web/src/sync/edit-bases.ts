import type { ItemOp, WorkspaceItem } from "@velorn/shared";
import type { ItemMap } from "./item-map";

/**
 * For each item with edits waiting, the item as this device held it before the first of them: what
 * the user's changes are measured from when the server answers with someone else's version, so that
 * choosing one's own keeps the other person's changes to the fields the user left alone. A newer
 * server state pulled while the edits wait does not replace it: the user never built on that one.
 */
export class EditBases {
  /** Undefined for an item whose edits are read back on a state no longer known here. */
  private readonly bases = new Map<string, WorkspaceItem | undefined>();

  constructor(
    private readonly items: ItemMap,
    private readonly hasPendingChanges: (id: string) => boolean,
  ) {}

  /** Before an edit changes the item: it starts a new run of edits when nothing of the item waits. */
  beforeEdit(id: string): void {
    if (this.hasPendingChanges(id)) return;
    const item = this.items.any(id);
    if (item) this.bases.set(id, item);
    else this.bases.delete(id);
  }

  /**
   * A waiting operation read back from the device: the first one of the item starts from the state it
   * was built on. What was stored is that state unless a pull stored a newer one over it, and then
   * the start is not known: a wrong one would count the other person's changes as the user's.
   */
  beforeReplay(op: ItemOp): void {
    if (this.bases.has(op.id)) return;
    const item = this.items.any(op.id);
    this.bases.set(op.id, item?.version === op.baseVersion ? item : undefined);
  }

  /** Keep mine: the user's version is built on the server's state they chose it against. */
  chosenAgainst(id: string, state: WorkspaceItem): void {
    this.bases.set(id, state);
  }

  of(id: string): WorkspaceItem | undefined {
    return this.bases.get(id);
  }
}
