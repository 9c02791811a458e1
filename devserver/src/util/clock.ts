/** Milliseconds since the epoch; injectable so that one server's notion of "now" is used everywhere. */
export type Clock = () => number;

export const systemClock: Clock = () => Date.now();

/**
 * The system clock moved forward by however much tests asked for, so that expiries and rate-limit windows
 * can be passed without waiting. Only a server in test mode has one.
 */
export class AdvanceableClock {
  private offsetMs = 0;

  readonly now: Clock = () => Date.now() + this.offsetMs;

  advance(ms: number): void {
    this.offsetMs += ms;
  }
}

/** ISO 8601 in UTC with seconds, milliseconds and `Z`, the only time format the API speaks. */
export function isoTime(ms: number): string {
  return new Date(ms).toISOString();
}
