import type { WorkspaceItem, WorkspaceItemDto } from "@velorn/shared";
import { z } from "zod";
import { keptAcceptedState, type AcceptedState, type AcceptedStates } from "../platform/accepted-states";
import { mapInStretches } from "../platform/in-stretches";
import type { LocalStore } from "../platform/local-store";

export const REPLAYED_ITEM_MESSAGE = "The server sent an earlier version of this item again";

/** A state refused as an earlier one served again: shown as that, never stored over what was accepted. */
export function isReplayed(item: WorkspaceItem): boolean {
  return item.decodeError === REPLAYED_ITEM_MESSAGE;
}

export type { AcceptedStates };

/** Where a workspace's accepted states outlive the engine. A failed load must reject, never answer null. */
export interface EnvelopeLedgerStore {
  load(): Promise<AcceptedStates | null>;
  /** Merges the entries given into the stored ones, each keeping the higher version and any binding. */
  save(states: AcceptedStates): Promise<void>;
}

/** A workspace's accepted states kept in a local store, an entry per item. */
export function storedLedger(states: LocalStore["acceptedStates"], workspaceId: string): EnvelopeLedgerStore {
  return { load: () => states.load(workspaceId), save: (changes) => states.save(workspaceId, changes) };
}

const Nonces = z.record(z.string(), z.int());
const StoredStates = z.object({ states: z.record(z.string(), z.tuple([z.int(), z.boolean(), Nonces.optional()])) });

/**
 * What this device stored before envelopes were bound to their state: per item, the nonce of every
 * envelope accepted with the version it first came with. All of them were unbound.
 */
const EarlierRecord = z.record(z.string(), Nonces).transform((items) => {
  const states: AcceptedStates = {};
  for (const [id, nonces] of Object.entries(items)) {
    const versions = Object.values(nonces);
    if (versions.length > 0) states[id] = [Math.max(...versions), false, nonces];
  }
  return states;
});

const LedgerRecord = z.union([StoredStates.transform((record) => record.states as AcceptedStates), EarlierRecord]);

/** A record stored whole, as devices kept it before an entry per item, in either of its forms; throws when it is neither, since an empty ledger would trust any state. */
export function parseLedgerRecord(text: string): AcceptedStates {
  return LedgerRecord.parse(JSON.parse(text));
}

/**
 * The highest version of each item this device accepted. An envelope is bound to the version it
 * gives its item and to its parent, so a state served as another one does not open; what the binding
 * cannot show is the server serving an earlier state honestly labelled, which this catches. Whether
 * a bound state was accepted decides whether an envelope sealed in the earlier, unbound form may
 * still be taken for the item; until then, an unbound envelope is known by its nonce, and taken only
 * with the version it first came with. One entry per item, and its unbound nonces only until a bound
 * state of it is accepted.
 */
export class EnvelopeLedger {
  private readonly accepted = new Map<string, AcceptedState>();
  /** The items whose entry changed since it was last handed out to be stored. */
  private readonly changed = new Set<string>();

  /**
   * The stored record merged in, a stretch at a time: a workspace's worth of entries in one go held
   * the window while it opened. Only what it lacks is left to be stored again.
   */
  async restore(states: AcceptedStates | null): Promise<void> {
    await mapInStretches(Object.entries(states ?? {}), ([id, state]) => this.merge(id, state));
  }

  /** A live state below the highest accepted one; a deleted state shows nothing of its payload. */
  isOlder(dto: WorkspaceItemDto): boolean {
    const known = this.accepted.get(dto.id);
    return !dto.deleted && known !== undefined && dto.version < known[0];
  }

  /** Once a bound state of the item was accepted, an unbound envelope of it is an earlier one. */
  isBound(id: string): boolean {
    return this.accepted.get(id)?.[1] === true;
  }

  /**
   * Whether an unbound envelope accepted before comes under another version than it came with: an
   * earlier state served as a later one. `versions` are those the state it is served in may have.
   */
  isReserved(id: string, nonce: string, versions: readonly number[]): boolean {
    const at = this.accepted.get(id)?.[2]?.[nonce];
    return at !== undefined && !versions.includes(at);
  }

  accept(id: string, version: number, bound: boolean): void {
    if (this.merge(id, [version, bound])) this.changed.add(id);
  }

  /** An unbound envelope taken for the item at `version`, kept by its nonce while no bound state is. */
  acceptUnbound(id: string, nonce: string, version: number): void {
    if (this.merge(id, [version, false, { [nonce]: version }])) this.changed.add(id);
  }

  /**
   * The entries that changed since the last call, to be merged into the stored ones: what is written
   * grows with the edit, not with the workspace. Null when nothing changed.
   */
  takeChanges(): AcceptedStates | null {
    if (this.changed.size === 0) return null;
    const states: AcceptedStates = {};
    for (const id of this.changed) states[id] = structuredClone(this.accepted.get(id)!);
    this.changed.clear();
    return states;
  }

  /** Entries whose write failed: the next call hands them out again. */
  unsaved(ids: Iterable<string>): void {
    for (const id of ids) this.changed.add(id);
  }

  /** True when the entry moved. */
  private merge(id: string, state: AcceptedState): boolean {
    const known = this.accepted.get(id);
    const kept = keptAcceptedState(known, state);
    if (known && sameState(known, kept)) return false;
    this.accepted.set(id, kept);
    return true;
  }
}

/** Whether a kept state is the one known: keeping only ever adds nonces, so their count tells. */
function sameState(a: AcceptedState, b: AcceptedState): boolean {
  return a[0] === b[0] && a[1] === b[1] && Object.keys(a[2] ?? {}).length === Object.keys(b[2] ?? {}).length;
}
