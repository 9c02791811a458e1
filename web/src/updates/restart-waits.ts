/**
 * Installing an update ends in a restart. Work still being written (the unsaved edits of open tabs,
 * kept on the device to come back after it) registers a wait here, and the restart waits for it.
 */
const waits = new Map<string, () => Promise<void>>();

/** Registers (or replaces) the wait of one owner, named so that registering again does not add a twin. */
export function registerRestartWait(owner: string, wait: () => Promise<void>): void {
  waits.set(owner, wait);
}

/** Settles once every registered wait has; one that fails must not hold the restart back. */
export function restartWaits(): Promise<void> {
  return Promise.all([...waits.values()].map((wait) => wait().catch(() => undefined))).then(() => undefined);
}
