// A clock for deadline tests that does not run on the machine's time. Every reading is one
// millisecond after the last, and the engine reads the clock as it works (its interrupt check), so a
// deadline counts the script's own work: setting up the runtime takes the same few readings on a
// busy machine as on an idle one, and an endless loop still reaches the deadline.
export interface SteppingClock {
  (): number;
  /** Moves the clock on, as work outside the engine that takes that long would. */
  advance(ms: number): void;
}

export function steppingClock(): SteppingClock {
  let time = 0;
  const now = (() => ++time) as SteppingClock;
  now.advance = (ms) => {
    time += ms;
  };
  return now;
}
