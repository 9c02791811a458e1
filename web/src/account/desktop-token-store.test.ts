import { describe, expect, it } from "vitest";
import { authStore } from "./auth-store";
import { MemorySecureStore } from "../test/memory-secure-store";
import { tokenPair } from "../test/scripted-http";
import { createDesktopTokenStore, REFRESH_TOKEN_KEY } from "./desktop-token-store";

const pair = tokenPair("a", Date.UTC(2026, 0, 1));

describe("the desktop token store", () => {
  it("keeps the access token in the session state and the refresh token in the secure store", async () => {
    const secureStore = new MemorySecureStore();
    const tokens = createDesktopTokenStore(secureStore);
    await tokens.setTokens(pair);
    expect(authStore.getState().accessToken).toBe(pair.accessToken);
    expect(tokens.getAccess()).toBe(pair.accessToken);
    expect([...secureStore.values]).toEqual([[REFRESH_TOKEN_KEY, pair.refreshToken]]);

    await tokens.clear();
    expect(authStore.getState().accessToken).toBeNull();
    expect(secureStore.values.size).toBe(0);
    expect(await tokens.getRefresh()).toBeNull();
  });

  it("reads the refresh token once and then answers from memory", async () => {
    const secureStore = new MemorySecureStore({ [REFRESH_TOKEN_KEY]: "stored" });
    const tokens = createDesktopTokenStore(secureStore);
    expect([await tokens.getRefresh(), await tokens.getRefresh()]).toEqual(["stored", "stored"]);
    expect(secureStore.calls.filter((call) => call.operation === "get")).toHaveLength(1);
  });

  it("lets callers that ask while the store is being read share that one read", async () => {
    const secureStore = new MemorySecureStore({ [REFRESH_TOKEN_KEY]: "stored" });
    const tokens = createDesktopTokenStore(secureStore);
    expect(await Promise.all([tokens.getRefresh(), tokens.getRefresh()])).toEqual(["stored", "stored"]);
    expect(secureStore.calls.filter((call) => call.operation === "get")).toHaveLength(1);
  });

  it("counts a failed read as no token and reads again on the next call", async () => {
    const secureStore = new MemorySecureStore({ [REFRESH_TOKEN_KEY]: "stored" });
    secureStore.failing.add("get");
    const tokens = createDesktopTokenStore(secureStore);
    expect(await tokens.getRefresh()).toBeNull();
    secureStore.failing.clear();
    expect(await tokens.getRefresh()).toBe("stored");
  });

  it("looks for a missing token again, so that one stored later is found", async () => {
    const secureStore = new MemorySecureStore();
    const tokens = createDesktopTokenStore(secureStore);
    expect(await tokens.getRefresh()).toBeNull();
    secureStore.values.set(REFRESH_TOKEN_KEY, "later");
    expect(await tokens.getRefresh()).toBe("later");
  });

  it("ignores failures to write or delete, and still holds what it was given", async () => {
    const secureStore = new MemorySecureStore();
    secureStore.failing.add("set").add("delete");
    const tokens = createDesktopTokenStore(secureStore);
    await tokens.setTokens(pair);
    expect(await tokens.getRefresh()).toBe(pair.refreshToken);
    await tokens.clear();
    expect(tokens.getAccess()).toBeNull();
  });

  it("does not let a slow read bring back a token that was replaced or cleared meanwhile", async () => {
    const secureStore = new MemorySecureStore({ [REFRESH_TOKEN_KEY]: "old" });
    const tokens = createDesktopTokenStore(secureStore);
    const reading = tokens.getRefresh();
    await tokens.clear();
    expect(await reading).toBeNull();
    expect(await tokens.getRefresh()).toBeNull();

    secureStore.values.set(REFRESH_TOKEN_KEY, "old");
    const readingAgain = tokens.getRefresh();
    await tokens.setTokens(pair);
    expect(await readingAgain).toBe(pair.refreshToken);
  });
});
