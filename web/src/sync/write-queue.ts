/** Stored writes run one after another in the order queued; a failed one does not stop the rest. */
export class WriteQueue {
  private writes: Promise<void> = Promise.resolve();
  /** The writes queued while `together` gathers them; null outside it. */
  private gathered: Array<() => Promise<void>> | null = null;

  queue(write: () => Promise<void>): void {
    if (this.gathered) this.gathered.push(write);
    else this.writes = this.writes.then(write).catch(() => undefined);
  }

  /**
   * The writes queued while `gather` runs take one turn of the queue: all of them start as it begins,
   * in the order queued, and the next write runs once every one of them has ended. For writes whose
   * order among themselves no crash can tell: the database then takes them in one wait rather than
   * one after another, while everything queued before and after keeps its place.
   */
  together(gather: () => void): void {
    const gathered: Array<() => Promise<void>> = [];
    this.gathered = gathered;
    try {
      gather();
    } finally {
      this.gathered = null;
      if (gathered.length > 0) this.writes = this.writes.then(async () => void (await Promise.all(gathered.map((write) => write().catch(() => undefined)))));
    }
  }

  /** Resolves once every write queued so far has run. */
  settled(): Promise<void> {
    return this.writes;
  }
}
