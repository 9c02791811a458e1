/** Milliseconds since the epoch; injectable so that one server's notion of "now" is used everywhere. */
export type Clock = () => number;

export const systemClock: Clock = () => Date.now();

/** ISO 8601 in UTC with seconds, milliseconds and `Z`, the only time format the API speaks. */
export function isoTime(ms: number): string {
  return new Date(ms).toISOString();
}
