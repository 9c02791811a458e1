/** Lets the window paint and take input: a task of its own, after whatever waits in the queue. */
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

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
