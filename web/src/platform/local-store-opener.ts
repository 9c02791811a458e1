import type { LocalStore } from "./local-store";
import { loadOrCreateLocalDbKey } from "./local-db-key";
import type { PlatformBridge } from "./platform-bridge";
import { createRowCipher } from "./row-cipher";
import { openSqlDatabase, type SqlDatabase } from "./sql-database";
import { createSqliteLocalStore } from "./sqlite-local-store";

export interface LocalStoreOpenerOptions {
  secureStore: PlatformBridge["secureStore"];
  loadDatabase?: () => Promise<SqlDatabase>;
}

/** Remembers a promise until it fails, so that the next call tries again. */
function rememberUntilFailure<T>(slot: Map<string, Promise<T>>, key: string, start: () => Promise<T>): Promise<T> {
  const remembered = slot.get(key);
  if (remembered) return remembered;
  const started = start();
  slot.set(key, started);
  started.catch(() => {
    if (slot.get(key) === started) slot.delete(key);
  });
  return started;
}

const DATABASE = "database";

/** The bridge's `localStore`: one database load for the application, one store per user. */
export function createLocalStoreOpener({
  secureStore,
  loadDatabase = openSqlDatabase,
}: LocalStoreOpenerOptions): PlatformBridge["localStore"] {
  const database = new Map<string, Promise<SqlDatabase>>();
  const stores = new Map<string, Promise<LocalStore>>();
  return {
    open(userId) {
      return rememberUntilFailure(stores, userId, async () => {
        const [db, key] = await Promise.all([
          rememberUntilFailure(database, DATABASE, loadDatabase),
          loadOrCreateLocalDbKey(secureStore, userId),
        ]);
        return createSqliteLocalStore({ db, cipher: createRowCipher(key), userId });
      });
    },
  };
}
