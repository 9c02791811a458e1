import { keyOpsInThread } from "@velorn/shared";
import { endSession } from "../account/session-end";
import { createApiClient } from "../api/api-client";
import { buildDeviceInfo, createDeviceIdReader } from "../api/device-identity";
import { installServices } from "../api/services";
import { createDesktopTokenStore, REFRESH_TOKEN_KEY } from "../account/desktop-token-store";
import { createMemoryLocalStore } from "../platform/memory-local-store";
import type { PlatformBridge } from "../platform/platform-bridge";
import { MemorySecureStore } from "./memory-secure-store";
import { ScriptedHttp } from "./scripted-http";

export const SCRIPTED_BASE_URL = "https://api.velorn.test";

/**
 * A page's services over scripted replies and an in-memory secure store, wired as at start-up (a refused
 * renewal ends the session). The device holds a refresh token unless told otherwise.
 */
export function startScriptedPage(options: { refresh?: boolean; secrets?: Record<string, string>; bridge?: Partial<PlatformBridge> } = {}) {
  const http = new ScriptedHttp();
  const secureStore = new MemorySecureStore({
    ...(options.refresh === false ? {} : { [REFRESH_TOKEN_KEY]: "refresh-stored" }),
    ...options.secrets,
  });
  const tokens = createDesktopTokenStore(secureStore);
  const getDeviceId = createDeviceIdReader(secureStore);
  const app = { info: async () => ({ version: "0.11.4", platform: "linux", deviceName: "ci-host", updatesEnabled: false }) };
  const bridge = { secureStore, app, localStore: { open: async () => createMemoryLocalStore() }, ...options.bridge } as unknown as PlatformBridge;
  const api = createApiClient({ baseUrl: SCRIPTED_BASE_URL, tokenStore: tokens, deviceId: getDeviceId, onSessionEnded: endSession, http: http.fetch });
  installServices({ bridge, api, tokens, keyOps: keyOpsInThread, deviceInfo: () => buildDeviceInfo(getDeviceId, app) });
  return { http, secureStore, tokens, bridge };
}
