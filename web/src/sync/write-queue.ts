/** Stored writes run one after another in the order queued; a failed one does not stop the rest. */
export class WriteQueue {
  private writes: Promise<void> = Promise.resolve();

  queue(write: () => Promise<void>): void {
    this.writes = this.writes.then(write).catch(() => undefined);
  }

  /** Resolves once every write queued so far has run. */
  settled(): Promise<void> {
    return this.writes;
  }
}
