import type { SqlDatabase } from "./sql-database";

// One chain per database, shared by every user's store on it: a write that reads before it writes
// (choosing the next outbox id, replacing the favourites) must not interleave with another one.
const chains = new WeakMap<SqlDatabase, Promise<unknown>>();

/** Runs `step` after every step queued before it on the same database; its failure goes to its caller only. */
export function serializeOnDb<T>(db: SqlDatabase, step: () => Promise<T>): Promise<T> {
  const previous = chains.get(db) ?? Promise.resolve();
  const result = previous.then(step);
  chains.set(
    db,
    result.catch(() => undefined),
  );
  return result;
}
