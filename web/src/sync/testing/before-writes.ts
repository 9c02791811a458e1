import type { SyncPersistence } from "../../platform/local-store";

/** The persistence with `before` called ahead of each of its writes, for a device to die at a chosen one. */
export function beforeWrites(stored: SyncPersistence, before: () => void): SyncPersistence {
  function hooked<A extends unknown[], R>(write: (...args: A) => Promise<R>): (...args: A) => Promise<R> {
    return (...args) => {
      before();
      return write(...args);
    };
  }
  return {
    ...stored,
    saveItems: hooked(stored.saveItems),
    setLastSeq: hooked(stored.setLastSeq),
    outbox: {
      ...stored.outbox,
      add: hooked(stored.outbox.add),
      write: hooked(stored.outbox.write),
      remove: hooked(stored.outbox.remove),
      markFailed: hooked(stored.outbox.markFailed),
    },
    ownStates: { ...stored.ownStates, save: hooked(stored.ownStates.save), keepOnly: hooked(stored.ownStates.keepOnly) },
  };
}
