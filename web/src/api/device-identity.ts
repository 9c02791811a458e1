import { isEntityId, type DeviceInfo, type Platform } from "@velorn/shared";
import { v7 as uuidv7 } from "uuid";
import type { PlatformBridge } from "../platform/platform-bridge";

export const DEVICE_ID_KEY = "vn.deviceId";
export const DEVICE_NAME_MAX = 80;
const FALLBACK_DEVICE_NAME = "Desktop";

/**
 * The installation's device id: read from the secure store on first use, made when there is none,
 * then kept for the life of the page. A stored text that is no id would make every sign-in fail the
 * server's check, so it is replaced like a missing one. A failed write still uses the new id.
 */
export function createDeviceIdReader(secureStore: PlatformBridge["secureStore"]): () => Promise<string> {
  let deviceId: Promise<string> | null = null;
  const readOrCreate = async (): Promise<string> => {
    const stored = await secureStore.get(DEVICE_ID_KEY).catch(() => null);
    if (stored && isEntityId(stored)) return stored;
    const fresh = uuidv7();
    await secureStore.set(DEVICE_ID_KEY, fresh).catch(() => undefined);
    return fresh;
  };
  return () => (deviceId ??= readOrCreate());
}

/** The host name cut to what the server takes, without splitting a character in two. */
export function deviceName(hostName: string): string {
  let name = hostName.slice(0, DEVICE_NAME_MAX);
  if (/[\uD800-\uDBFF]$/.test(name)) name = name.slice(0, -1);
  return name.trim() === "" ? FALLBACK_DEVICE_NAME : name;
}

/** The device record sent with every sign-in, built afresh each time. */
export async function buildDeviceInfo(getDeviceId: () => Promise<string>, app: PlatformBridge["app"]): Promise<DeviceInfo> {
  const [deviceId, info] = await Promise.all([getDeviceId(), app.info()]);
  return {
    deviceId,
    name: deviceName(info.deviceName),
    platform: info.platform as Platform,
    appVersion: info.version,
  };
}
