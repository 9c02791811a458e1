/** Time as the pacing reads it, and a way to run something later: the page's own unless a test gives one. */
export interface PacingClock {
  now(): number;
  after(ms: number, run: () => void): void;
}

export const pageClock: PacingClock = {
  now: () => performance.now(),
  after: (ms, run) => void setTimeout(run, ms),
};

/** Listeners that held the thread longer than this, about a frame, are given a rest before they hear again. */
export const HEAVY_NOTICE_MS = 16;
/** The rest, as a multiple of what the last notice held: the listeners keep at most a quarter of the thread. */
export const REST_FACTOR = 3;

/**
 * Tells listeners of changes as soon as the turn ends, unless the last telling held the thread for
 * long: then once a rest three times as long is over, for everything that changed meanwhile. Views
 * that redo their whole workspace's worth of work on each change (the tree) would otherwise take the
 * thread from work that comes in steps, such as an import sending its batches, for as many times as
 * there are steps, and that work would grow with the square of its size.
 */
export class NoticePacing {
  private restUntil = 0;

  constructor(private readonly clock: PacingClock = pageClock) {}

  /** Runs `notify` once, after the current turn or after the rest. */
  schedule(notify: () => void): void {
    const run = () => {
      const began = this.clock.now();
      notify();
      // After what the listeners set off for this turn (a view's render runs in a microtask of its own).
      queueMicrotask(() => this.held(this.clock.now() - began));
    };
    const wait = this.restUntil - this.clock.now();
    if (wait > 0) this.clock.after(wait, run);
    else queueMicrotask(run);
  }

  private held(ms: number): void {
    this.restUntil = ms > HEAVY_NOTICE_MS ? this.clock.now() + ms * REST_FACTOR : 0;
  }
}
