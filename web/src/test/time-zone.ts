import { afterAll, beforeAll } from "vitest";

/** Runs the file's tests in one time zone, given back afterwards; Node reads TZ again when it changes. */
export function inTimeZone(zone: string): void {
  let previous: string | undefined;
  beforeAll(() => {
    previous = process.env.TZ;
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (previous === undefined) delete process.env.TZ;
    else process.env.TZ = previous;
  });
}
