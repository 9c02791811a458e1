import { keyOpsInThread } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { authStore, initialAuthState } from "../account/auth-store";
import { endSession } from "../account/session-end";
import { sharedKeyRing } from "../crypto/key-ring";
import { generateWorkspaceKey } from "../crypto/workspace-keys";
import { createDesktopBridge } from "../platform/desktop-bridge";
import { installFakeHost } from "../test/fake-host";
import { tokenPair } from "../test/scripted-http";
import { initServices } from "./init-services";
import { createQueryClient } from "../api/query-client";
import { getServices } from "../api/services";

beforeAll(readyCrypto);

function hostWithSecrets() {
  const secrets = new Map<string, string>();
  const host = installFakeHost()
    .answer("secure_store_get", ({ key }) => secrets.get(key as string) ?? null)
    .answer("secure_store_set", ({ key, value }) => void secrets.set(key as string, value as string))
    .answer("secure_store_delete", ({ key }) => void secrets.delete(key as string))
    .answer("app_info", () => ({ version: "0.11.4", platform: "linux", deviceName: "", updatesEnabled: false }));
  return { host, secrets };
}

describe("the page's services", () => {
  it("do not exist before the start-up made them", () => {
    expect(() => getServices()).toThrow("Services are not initialised");
  });

  it("reach the host through the bridge: the device record and the refresh token", async () => {
    const { secrets } = hostWithSecrets();
    const bridge = createDesktopBridge();
    const services = initServices({ bridge, baseUrl: "https://api.velorn.test", keyOps: keyOpsInThread });
    expect(getServices()).toBe(services);
    expect(services.bridge).toBe(bridge);
    expect(services.keyOps).toBe(keyOpsInThread);

    const device = await services.deviceInfo();
    expect(device).toEqual({ deviceId: secrets.get("vn.deviceId"), name: "Desktop", platform: "linux", appVersion: "0.11.4" });
    expect((await services.deviceInfo()).deviceId).toBe(device.deviceId);

    await services.tokens.setTokens(tokenPair("a", Date.now()));
    expect(secrets.get("vn.refreshToken")).toBe("refresh-a");
    expect(authStore.getState().accessToken).toBe(tokenPair("a", Date.now()).accessToken);
  });
});

describe("the end of a session", () => {
  it("signs out with the notice, empties the cache and wipes the keys in memory", () => {
    authStore.setState({ ...initialAuthState(), status: "signedIn", encryption: "unlocked", accessToken: "token" });
    const cache = createQueryClient();
    cache.setQueryData(["me"], { id: "u" });
    const key = generateWorkspaceKey();
    sharedKeyRing.set("ws", 1, key);

    endSession();

    expect(authStore.getState()).toMatchObject({ status: "signedOut", user: null, encryption: null, accessToken: null, sessionEnded: true });
    expect(cache.getQueryData(["me"])).toBeUndefined();
    expect(key.every((byte) => byte === 0)).toBe(true);
  });
});
