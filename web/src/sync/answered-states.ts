import { deepEqual, type WorkspaceItemDto } from "@velorn/shared";

/**
 * The server states this device stored from the answers to its own batches, each until a pull
 * brings the item: the pull after a send serves those same states again, and storing them once more
 * would write every item sent twice.
 */
export class AnsweredStates {
  private readonly stored = new Map<string, WorkspaceItemDto>();

  /** The states are on disk. */
  kept(states: readonly WorkspaceItemDto[]): void {
    for (const state of states) this.stored.set(state.id, state);
  }

  /**
   * The pulled states the disk does not hold yet, read when their write runs: only then is every
   * answer queued before it on disk. Each item pulled is forgotten here, whatever state it came in.
   */
  notStored(pulled: readonly WorkspaceItemDto[]): WorkspaceItemDto[] {
    return pulled.filter((state) => {
      const stored = this.stored.get(state.id);
      this.stored.delete(state.id);
      return stored === undefined || !deepEqual(stored, state);
    });
  }
}
