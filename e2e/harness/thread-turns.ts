// How long work takes and how long it holds the thread, in the page or in Node alike.

/** How long `work` takes, and the longest stretch between the thread's turns meanwhile. */
export async function timedTurns(work: () => Promise<unknown>): Promise<{ ms: number; holdMs: number }> {
  const start = performance.now();
  let last = start;
  let holdMs = 0;
  let running = true;
  const tick = () => {
    const now = performance.now();
    holdMs = Math.max(holdMs, now - last);
    last = now;
    if (running) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  try {
    await work();
  } finally {
    running = false;
  }
  const end = performance.now();
  return { ms: end - start, holdMs: Math.max(holdMs, end - last) };
}
