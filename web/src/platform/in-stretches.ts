/**
 * Lets the window paint and take input: a task of its own, after whatever waits in the queue. Not a
 * timer: the page's engine holds timers set from timers to 4 ms at the least, a third more on each
 * stretch. Node (the benchmarks and tests) has a task of its own for this, which lets its timers run.
 */
function nextTask(): Promise<void> {
  if (typeof setImmediate === "function") return new Promise((resolve) => setImmediate(resolve));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** The longest a run over a long list holds the page's thread at a stretch, about a frame. */
export const STRETCH_MS = 12;
/** And the most entries of it at a stretch, so that the window gets its turns however fast each one is. */
export const STRETCH_ENTRIES = 500;

/**
 * Each entry mapped, in order, in stretches of at most `STRETCH_ENTRIES` entries or `STRETCH_MS`,
 * with the window given its turn between them: opening a workspace of 100,000 stored items in one
 * go held every key typed meanwhile for seconds.
 */
export async function mapInStretches<T, R>(entries: readonly T[], map: (entry: T) => R, now: () => number = () => performance.now()): Promise<R[]> {
  const results = new Array<R>(entries.length);
  let index = 0;
  while (index < entries.length) {
    const started = now();
    const end = Math.min(entries.length, index + STRETCH_ENTRIES);
    do {
      results[index] = map(entries[index]!);
      index += 1;
    } while (index < end && now() - started < STRETCH_MS);
    if (index < entries.length) await nextTask();
  }
  return results;
}
