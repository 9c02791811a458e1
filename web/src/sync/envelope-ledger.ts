import type { WorkspaceItem, WorkspaceItemDto } from "@velorn/shared";
import { z } from "zod";

export const REPLAYED_ITEM_MESSAGE = "The server sent an earlier version of this item again";

/** A state refused as an earlier one served again: shown as that, never stored over what was accepted. */
export function isReplayed(item: WorkspaceItem): boolean {
  return item.decodeError === REPLAYED_ITEM_MESSAGE;
}

/** Per item, the highest version accepted from the server and whether a state of it came bound to its version. */
export type AcceptedStates = Record<string, [version: number, bound: boolean]>;

/** Where a workspace's accepted states outlive the engine. A failed load must reject, never answer null. */
export interface EnvelopeLedgerStore {
  load(): Promise<AcceptedStates | null>;
  save(states: AcceptedStates): Promise<void>;
}

const StoredStates = z.object({ states: z.record(z.string(), z.tuple([z.int(), z.boolean()])) });

/**
 * What this device stored before envelopes were bound to their state: per item, the nonce of every
 * envelope accepted with the version it first came with. All of them were unbound, and the highest
 * version is all that is still needed of them.
 */
const EarlierRecord = z.record(z.string(), z.record(z.string(), z.int())).transform((items) => {
  const states: AcceptedStates = {};
  for (const [id, nonces] of Object.entries(items)) {
    const versions = Object.values(nonces);
    if (versions.length > 0) states[id] = [Math.max(...versions), false];
  }
  return states;
});

const LedgerRecord = z.union([StoredStates.transform((record) => record.states), EarlierRecord]);

/** The stored record read, the earlier form too; throws when it is neither, since an empty ledger would trust any state. */
export function parseLedgerRecord(text: string): AcceptedStates {
  return LedgerRecord.parse(JSON.parse(text));
}

export function ledgerRecordText(states: AcceptedStates): string {
  return JSON.stringify({ states });
}

/**
 * The highest version of each item this device accepted. An envelope is bound to the version it
 * gives its item and to its parent, so a state served as another one does not open; what the binding
 * cannot show is the server serving an earlier state honestly labelled, which this catches. Whether
 * a bound state was accepted decides whether an envelope sealed in the earlier, unbound form may
 * still be taken for the item. One entry per item, whatever the number of edits.
 */
export class EnvelopeLedger {
  private readonly accepted = new Map<string, { version: number; bound: boolean }>();
  private changed = false;

  /** The stored record merged in; only what it lacks is left to be stored again. */
  restore(states: AcceptedStates | null): void {
    const changed = this.changed;
    for (const [id, [version, bound]] of Object.entries(states ?? {})) this.accept(id, version, bound);
    this.changed = changed;
  }

  /** A live state below the highest accepted one; a deleted state shows nothing of its payload. */
  isOlder(dto: WorkspaceItemDto): boolean {
    const known = this.accepted.get(dto.id);
    return !dto.deleted && known !== undefined && dto.version < known.version;
  }

  /** Once a bound state of the item was accepted, an unbound envelope of it is an earlier one. */
  isBound(id: string): boolean {
    return this.accepted.get(id)?.bound === true;
  }

  accept(id: string, version: number, bound: boolean): void {
    const known = this.accepted.get(id);
    const next = { version: Math.max(version, known?.version ?? version), bound: bound || known?.bound === true };
    if (known && known.version === next.version && known.bound === next.bound) return;
    this.accepted.set(id, next);
    this.changed = true;
  }

  /** What to store, once per change; null when nothing changed since the last call. */
  takeChanges(): AcceptedStates | null {
    if (!this.changed) return null;
    this.changed = false;
    const states: AcceptedStates = {};
    for (const [id, { version, bound }] of this.accepted) states[id] = [version, bound];
    return states;
  }
}
