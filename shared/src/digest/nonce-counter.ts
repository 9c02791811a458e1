// How many requests each server nonce has answered, for the `nc` field.

export const MAX_TRACKED_NONCES = 500;

export class NonceCounter {
  // A Map iterates in insertion order; re-inserting on use keeps the least recently used first.
  private readonly counts = new Map<string, number>();

  constructor(private readonly capacity: number = MAX_TRACKED_NONCES) {}

  /** The next count of `nonce` as 8 lower-case hexadecimal digits. */
  next(nonce: string): string {
    const count = (this.counts.get(nonce) ?? 0) + 1;
    this.counts.delete(nonce);
    this.counts.set(nonce, count);
    if (this.counts.size > this.capacity) this.counts.delete(this.counts.keys().next().value!);
    return count.toString(16).padStart(8, "0");
  }
}

/** Shared by every request of the page. */
const pageCounter = new NonceCounter();

export function nextNonceCount(nonce: string): string {
  return pageCounter.next(nonce);
}
