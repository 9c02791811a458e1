import type { KeyOps } from "@velorn/shared";
import type { PlatformBridge } from "../platform/platform-bridge";

export interface ServicesOptions {
  bridge: PlatformBridge;
  baseUrl: string;
  keyOps: KeyOps;
}

/**
 * Starts the page's services. The REST client and the token store arrive with the account layer;
 * until then start-up only has the bridge and the key operations to hand over.
 */
export interface Services {
  bridge: PlatformBridge;
  keyOps: KeyOps;
}

export function initServices({ bridge, keyOps }: ServicesOptions): Services {
  return { bridge, keyOps };
}
