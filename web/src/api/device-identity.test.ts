import { EntityId } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { MemorySecureStore } from "../test/memory-secure-store";
import { buildDeviceInfo, createDeviceIdReader, DEVICE_ID_KEY, deviceName } from "./device-identity";

const appInfo = (deviceName: string) => ({
  info: async () => ({ version: "0.11.4", platform: "linux", deviceName, updatesEnabled: false }),
});

describe("the device id", () => {
  it("is made once per installation: the first use stores a new id and later pages read it", async () => {
    const secureStore = new MemorySecureStore();
    const firstPage = createDeviceIdReader(secureStore);
    const made = await firstPage();
    expect(EntityId.safeParse(made).success).toBe(true);
    expect(made[14]).toBe("7");
    expect(secureStore.values.get(DEVICE_ID_KEY)).toBe(made);
    expect(await firstPage()).toBe(made);

    const nextPage = createDeviceIdReader(secureStore);
    expect(await nextPage()).toBe(made);
    expect(secureStore.calls.filter((call) => call.operation === "set")).toHaveLength(1);
  });

  it("still uses a new id when it cannot be stored, for the whole page", async () => {
    const secureStore = new MemorySecureStore();
    secureStore.failing.add("set");
    const reader = createDeviceIdReader(secureStore);
    const id = await reader();
    expect(await reader()).toBe(id);
    expect(EntityId.safeParse(id).success).toBe(true);
  });

  it("replaces a stored text that is no id, which every sign-in would have been refused for", async () => {
    const secureStore = new MemorySecureStore({ [DEVICE_ID_KEY]: "not-an-id" });
    const id = await createDeviceIdReader(secureStore)();
    expect(id).not.toBe("not-an-id");
    expect(secureStore.values.get(DEVICE_ID_KEY)).toBe(id);
  });
});

describe("the device record", () => {
  it.each([
    ["an empty host name", "", "Desktop"],
    ["a blank host name", "   ", "Desktop"],
    ["a short host name", "ada-laptop", "ada-laptop"],
    ["a host name of 100 characters", "h".repeat(100), "h".repeat(80)],
    ["a name whose 80th character is half of a pair", `${"h".repeat(79)}😀tail`, "h".repeat(79)],
  ])("names %s as the server takes it", (_case, hostName, expected) => {
    expect(deviceName(hostName)).toBe(expected);
  });

  it("is built afresh from the device id and the application's description", async () => {
    const getDeviceId = createDeviceIdReader(new MemorySecureStore());
    const record = await buildDeviceInfo(getDeviceId, appInfo("ada-laptop"));
    expect(record).toEqual({ deviceId: await getDeviceId(), name: "ada-laptop", platform: "linux", appVersion: "0.11.4" });
  });
});
