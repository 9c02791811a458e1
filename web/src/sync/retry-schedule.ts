import { retryDelayMs } from "./sync-failure";

/** The background retry after network failures: later after each failure in a row, reset once the server answers. */
export class RetrySchedule {
  private failures = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private stopped = false;

  constructor(private readonly retry: () => void) {}

  failed(): void {
    this.failures += 1;
    this.clear();
    if (!this.stopped) this.timer = setTimeout(this.retry, retryDelayMs(this.failures));
  }

  reached(): void {
    this.failures = 0;
    this.clear();
  }

  /** The waiting retry dropped; the count of failures stays. */
  clear(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  stop(): void {
    this.stopped = true;
    this.clear();
  }
}
