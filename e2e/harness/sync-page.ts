// Page side of the sync end-to-end flow: a workspace sync engine in the real window, over the
// host's own local database and keyring, talking to the development server at the app's API origin.
// It keeps its session under keys of its own, so that the application's start-up never sees it.
import { base64Codec } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { createApiClient } from "../../web/src/api/api-client";
import { buildDeviceInfo, createDeviceIdReader } from "../../web/src/api/device-identity";
import { createDesktopTokenStore } from "../../web/src/account/desktop-token-store";
import { cryptoReady } from "../../web/src/crypto/start-crypto";
import { createDesktopBridge } from "../../web/src/platform/desktop-bridge";
import type { PlatformBridge } from "../../web/src/platform/platform-bridge";
import { storedLedger } from "../../web/src/sync/envelope-ledger";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine";
import type { DeviceSignIn } from "../../web/src/sync/testing/device-config";
import { timedTurns } from "./thread-turns";

export type SyncPageConfig = DeviceSignIn;

/**
 * The store's own read of the workspace's rows, then a new engine's opening of it from them, in the
 * page, each with the longest the page's thread was held while it ran.
 */
export interface TimedOpen {
  readMs: number;
  readHoldMs: number;
  openMs: number;
  openHoldMs: number;
  items: number;
}

declare global {
  interface Window {
    e2eSync?: {
      start(config: SyncPageConfig): Promise<void>;
      engine(): WorkspaceSyncEngine;
      storedOps(): Promise<number>;
      timedOpen(): Promise<TimedOpen>;
    };
  }
}

const bridge = createDesktopBridge();
const cryptoLoaded = cryptoReady();
const ownKeys = (secureStore: PlatformBridge["secureStore"]): PlatformBridge["secureStore"] => ({
  get: (key) => secureStore.get(`e2e-sync.${key}`),
  set: (key, value) => secureStore.set(`e2e-sync.${key}`, value),
  delete: (key) => secureStore.delete(`e2e-sync.${key}`),
});

let running: { engine: WorkspaceSyncEngine; config: SyncPageConfig; makeEngine: () => WorkspaceSyncEngine } | null = null;

window.e2eSync = {
  async start(config) {
    await cryptoLoaded;
    const secureStore = ownKeys(bridge.secureStore);
    let access: string | null = null;
    const tokens = createDesktopTokenStore(secureStore, { get: () => access, set: (token) => (access = token) });
    const deviceId = createDeviceIdReader(secureStore);
    const api = createApiClient({ baseUrl: config.origin, tokenStore: tokens, deviceId, onSessionEnded: () => undefined });
    const signedIn = await api.auth.login({ email: config.email, password: config.password, device: await buildDeviceInfo(deviceId, bridge.app) });
    if (!("tokens" in signedIn)) throw new Error("sign-in asked for a second factor");
    await tokens.setTokens(signedIn.tokens);
    const store = await bridge.localStore.open(config.userId);
    const makeEngine = () =>
      new WorkspaceSyncEngine({
        workspaceId: config.workspaceId,
        userId: config.userId,
        api,
        keyRing: new MapKeyRing().set(config.workspaceId, 1, base64Codec.decode(config.workspaceKey)),
        persistence: store.persistence,
        envelopes: storedLedger(store.acceptedStates, config.workspaceId),
        retryEvents: window,
      });
    const engine = makeEngine();
    running = { engine, config, makeEngine };
    await engine.load();
  },
  engine() {
    if (!running) throw new Error("the sync page has not started");
    return running.engine;
  },
  async timedOpen() {
    if (!running) throw new Error("the sync page has not started");
    const { config, makeEngine } = running;
    const store = await bridge.localStore.open(config.userId);
    let items = 0;
    const read = await timedTurns(async () => (items = (await store.persistence.loadItems(config.workspaceId)).length));
    const engine = makeEngine();
    const open = await timedTurns(() => engine.load());
    const opened = engine.getSnapshot().items.size;
    engine.dispose();
    if (opened !== items) throw new Error(`opened ${opened} of ${items} stored items`);
    return { readMs: read.ms, readHoldMs: read.holdMs, openMs: open.ms, openHoldMs: open.holdMs, items };
  },
  async storedOps() {
    if (!running) return 0;
    await running.engine.settled();
    const store = await bridge.localStore.open(running.config.userId);
    return (await store.persistence.outbox.peek(running.config.workspaceId)).flatMap((record) => record.ops).length;
  },
};
