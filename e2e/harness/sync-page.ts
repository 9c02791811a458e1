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
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine";
import type { DeviceSignIn } from "../../web/src/sync/testing/device-config";

export type SyncPageConfig = DeviceSignIn;

declare global {
  interface Window {
    e2eSync?: {
      start(config: SyncPageConfig): Promise<void>;
      engine(): WorkspaceSyncEngine;
      storedOps(): Promise<number>;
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

let running: { engine: WorkspaceSyncEngine; config: SyncPageConfig } | null = null;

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
    const engine = new WorkspaceSyncEngine({
      workspaceId: config.workspaceId,
      userId: config.userId,
      api,
      keyRing: new MapKeyRing().set(config.workspaceId, 1, base64Codec.decode(config.workspaceKey)),
      persistence: store.persistence,
      retryEvents: window,
    });
    running = { engine, config };
    await engine.load();
  },
  engine() {
    if (!running) throw new Error("the sync page has not started");
    return running.engine;
  },
  async storedOps() {
    if (!running) return 0;
    await running.engine.settled();
    const store = await bridge.localStore.open(running.config.userId);
    return (await store.persistence.outbox.peek(running.config.workspaceId)).flatMap((record) => record.ops).length;
  },
};
