/**
 * Steps that must not interleave per key: a write that reads before it writes, or one item's calls to
 * the server in the order they were given. Each step runs after every step queued before it on the
 * same key, and its failure goes to its caller only. A key whose steps have all finished is forgotten,
 * so the keys may be as many as the items.
 */
export function keyedTurns<K>(): <T>(key: K, step: () => Promise<T>) => Promise<T> {
  const tails = new Map<K, Promise<void>>();
  return (key, step) => {
    const result = (tails.get(key) ?? Promise.resolve()).then(step);
    const tail = result.then(
      () => undefined,
      () => undefined,
    );
    tails.set(key, tail);
    void tail.then(() => {
      if (tails.get(key) === tail) tails.delete(key);
    });
    return result;
  };
}
