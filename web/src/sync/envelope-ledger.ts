import type { WorkspaceItem, WorkspaceItemDto } from "@velorn/shared";
import { z } from "zod";

export const REPLAYED_ITEM_MESSAGE = "The server sent an earlier version of this item again";

/** A state refused as an earlier one served again: shown as that, never stored over what was accepted. */
export function isReplayed(item: WorkspaceItem): boolean {
  return item.decodeError === REPLAYED_ITEM_MESSAGE;
}

/**
 * Per item, the highest version accepted from the server, whether a state of it came bound to its
 * version, and, while none did, the nonce of each envelope in the earlier, unbound form accepted with
 * the version it came with.
 */
export type AcceptedStates = Record<string, [version: number, bound: boolean] | [version: number, bound: boolean, unbound: UnboundNonces]>;

/** Nonce of an unbound envelope to the version it was accepted with. */
type UnboundNonces = Record<string, number>;

/** Where a workspace's accepted states outlive the engine. A failed load must reject, never answer null. */
export interface EnvelopeLedgerStore {
  load(): Promise<AcceptedStates | null>;
  save(states: AcceptedStates): Promise<void>;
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

/** The stored record read, the earlier form too; throws when it is neither, since an empty ledger would trust any state. */
export function parseLedgerRecord(text: string): AcceptedStates {
  return LedgerRecord.parse(JSON.parse(text));
}

export function ledgerRecordText(states: AcceptedStates): string {
  return JSON.stringify({ states });
}

interface Accepted {
  version: number;
  bound: boolean;
  unbound: UnboundNonces;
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
  private readonly accepted = new Map<string, Accepted>();
  private changed = false;

  /** The stored record merged in; only what it lacks is left to be stored again. */
  restore(states: AcceptedStates | null): void {
    const changed = this.changed;
    for (const [id, [version, bound, unbound]] of Object.entries(states ?? {})) {
      this.accept(id, version, bound);
      for (const [nonce, at] of Object.entries(unbound ?? {})) this.acceptUnbound(id, nonce, at);
    }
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

  /**
   * Whether an unbound envelope accepted before comes under another version than it came with: an
   * earlier state served as a later one. `versions` are those the state it is served in may have.
   */
  isReserved(id: string, nonce: string, versions: readonly number[]): boolean {
    const at = this.accepted.get(id)?.unbound[nonce];
    return at !== undefined && !versions.includes(at);
  }

  accept(id: string, version: number, bound: boolean): void {
    const known = this.accepted.get(id);
    const next: Accepted = {
      version: Math.max(version, known?.version ?? version),
      bound: bound || known?.bound === true,
      unbound: bound ? {} : (known?.unbound ?? {}),
    };
    if (known && known.version === next.version && known.bound === next.bound) return;
    this.accepted.set(id, next);
    this.changed = true;
  }

  /** An unbound envelope taken for the item at `version`, kept by its nonce while no bound state is. */
  acceptUnbound(id: string, nonce: string, version: number): void {
    this.accept(id, version, false);
    const known = this.accepted.get(id)!;
    if (known.bound || known.unbound[nonce] !== undefined) return;
    known.unbound[nonce] = version;
    this.changed = true;
  }

  /** What to store, once per change; null when nothing changed since the last call. */
  takeChanges(): AcceptedStates | null {
    if (!this.changed) return null;
    this.changed = false;
    const states: AcceptedStates = {};
    for (const [id, { version, bound, unbound }] of this.accepted) {
      states[id] = Object.keys(unbound).length > 0 ? [version, bound, { ...unbound }] : [version, bound];
    }
    return states;
  }
}
