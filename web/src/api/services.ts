import type { DeviceInfo, KeyOps } from "@velorn/shared";
import type { PlatformBridge } from "../platform/platform-bridge";
import type { ApiClient } from "./api-client";
import type { TokenStore } from "./token-store";

/** What every part of the page reaches the host, the server and the key worker through; made once at start-up. */
export interface Services {
  bridge: PlatformBridge;
  api: ApiClient;
  tokens: TokenStore;
  keyOps: KeyOps;
  /** The device record sent with every sign-in, built afresh on each call. */
  deviceInfo: () => Promise<DeviceInfo>;
}

let pageServices: Services | null = null;

export function getServices(): Services {
  if (!pageServices) throw new Error("Services are not initialised");
  return pageServices;
}

/** Only the start-up makes the services; see init-services. */
export function installServices(services: Services): Services {
  pageServices = services;
  return services;
}
