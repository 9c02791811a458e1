import { JSDOM } from "jsdom";
import { keyOpsInThread } from "@velorn/shared";
import type { ApiClient } from "../api/api-client";
import { installServices } from "../api/services";
import { resetLocalStoreHandle } from "../platform/local-store";
import { createLocalStoreOpener } from "../platform/local-store-opener";
import type { PlatformBridge } from "../platform/platform-bridge";
import { mapSecureStore } from "./local-store-fixtures";
import { SqliteFileDatabase } from "./sqlite-file-database";

/**
 * The web view's local and session storage for tests that run in Node (the crypto library refuses
 * jsdom's byte arrays, so such tests cannot run inside jsdom itself): the real Storage of a jsdom page.
 */
export function installPageStorage(): { localStorage: Storage; sessionStorage: Storage; window: JSDOM["window"] } {
  const { window } = new JSDOM("", { url: "https://velorn.test/" });
  Object.assign(globalThis, { localStorage: window.localStorage, sessionStorage: window.sessionStorage });
  return { localStorage: window.localStorage, sessionStorage: window.sessionStorage, window };
}

/**
 * Page services whose local store is the real opener over a SQLite file with the host's schema, and
 * whose API client is the one given. `restart` drops the page's handle and opens the same file again,
 * as a new run of the application would.
 */
export function installLocalStoreServices(api: Partial<ApiClient> = {}) {
  const db = new SqliteFileDatabase();
  const secureStore = mapSecureStore();
  const install = () => {
    const bridge = { secureStore, localStore: createLocalStoreOpener({ secureStore, loadDatabase: async () => db }) } as unknown as PlatformBridge;
    installServices({ bridge, api: api as ApiClient, tokens: null as never, keyOps: keyOpsInThread, deviceInfo: null as never });
  };
  install();
  return {
    db,
    restart() {
      resetLocalStoreHandle();
      install();
    },
    close() {
      resetLocalStoreHandle();
      db.close();
    },
  };
}
