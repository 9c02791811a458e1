import type { KeyOps } from "@velorn/shared";
import { endSession } from "../account/session-end";
import type { PlatformBridge } from "../platform/platform-bridge";
import { createApiClient } from "../api/api-client";
import { buildDeviceInfo, createDeviceIdReader } from "../api/device-identity";
import { installServices, type Services } from "../api/services";
import { createDesktopTokenStore } from "../account/desktop-token-store";

export interface ServicesOptions {
  bridge: PlatformBridge;
  baseUrl: string;
  keyOps: KeyOps;
}

/** Starts the page's services once the cryptographic library is ready. */
export function initServices({ bridge, baseUrl, keyOps }: ServicesOptions): Services {
  const tokens = createDesktopTokenStore(bridge.secureStore);
  const getDeviceId = createDeviceIdReader(bridge.secureStore);
  const api = createApiClient({ baseUrl, tokenStore: tokens, deviceId: getDeviceId, onSessionEnded: endSession });
  return installServices({
    bridge,
    api,
    tokens,
    keyOps,
    deviceInfo: () => buildDeviceInfo(getDeviceId, bridge.app),
  });
}
