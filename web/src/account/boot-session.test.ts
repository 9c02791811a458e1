import { base64Codec, cryptoLib, type UserKeyRecordDto } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { DEVICE_ID_KEY } from "../api/device-identity";
import { REFRESH_TOKEN_KEY } from "../account/desktop-token-store";
import { dropUnlockedKeys, privateKeyEntry } from "../crypto/unlocked-identity";
import { THEME_KEY } from "../settings/theme";
import { sampleUser } from "../test/sample-user";
import { errorReply, jsonReply, noReply, textReply, tokenPair, type Answer } from "../test/scripted-http";
import { startScriptedPage } from "../test/scripted-page";
import { authStore, initialAuthState } from "./auth-store";
import { bootSession } from "./boot-session";
import { LAST_USER_KEY, userCache } from "../api/user-cache";

const REFRESH = "POST /v1/auth/refresh";
const ME = "GET /v1/me";
const KEYS = "GET /v1/keys/me";

let keys: { record: UserKeyRecordDto; privateKey: string };
const user = sampleUser({ encryptionSetUp: true, preferences: { theme: "light" } });

beforeAll(async () => {
  await readyCrypto();
  const pair = cryptoLib().crypto_box_keypair();
  const bytes = (length: number) => base64Codec.encode(cryptoLib().randombytes_buf(length));
  const wrapped = () => ({ nonce: bytes(24), ciphertext: bytes(48) });
  keys = {
    record: {
      publicKey: base64Codec.encode(pair.publicKey),
      kdf: { alg: "argon2id13", salt: bytes(16), opsLimit: 3, memLimit: 67_108_864 },
      privateKeyByPassphrase: wrapped(),
      privateKeyByRecovery: wrapped(),
      recoveryKeyCheck: bytes(32),
      keyVersion: 1,
    },
    privateKey: base64Codec.encode(pair.privateKey),
  };
});

/** A page's services over scripted replies; the device already holds a refresh token unless told. */
function startPage(options: { refresh?: boolean; unlockedBefore?: boolean } = {}) {
  return startScriptedPage({
    refresh: options.refresh,
    secrets: options.unlockedBefore ? { [privateKeyEntry(user.id)]: keys.privateKey } : {},
  });
}

beforeEach(() => {
  authStore.setState(initialAuthState());
  dropUnlockedKeys();
});

const renewed: Answer = jsonReply(200, { tokens: tokenPair("new", Date.now()) });

describe("starting the session", () => {
  it("is signed out at once when no refresh token is stored, having made the device id", async () => {
    const page = startPage({ refresh: false });
    await bootSession();
    expect(authStore.getState()).toMatchObject({ status: "signedOut", bootError: null });
    expect(page.http.calls).toEqual([]);
    expect(page.secureStore.values.has(DEVICE_ID_KEY)).toBe(true);
  });

  it("asks the secure store for the device id and the stored session at once, not one after the other", async () => {
    const page = startPage({ refresh: false });
    const read = page.secureStore.get.bind(page.secureStore);
    const held: Array<{ key: string; release: () => void }> = [];
    page.secureStore.get = (key) => new Promise((resolve) => held.push({ key, release: () => resolve(read(key)) }));
    const booting = bootSession();
    // Every step that does not wait for the store has run by the next task.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(held.map(({ key }) => key).sort()).toEqual([DEVICE_ID_KEY, REFRESH_TOKEN_KEY].sort());
    held.forEach(({ release }) => release());
    await booting;
    expect(authStore.getState()).toMatchObject({ status: "signedOut", bootError: null });
    expect(page.secureStore.values.has(DEVICE_ID_KEY)).toBe(true);
  });

  it("resumes the stored session: renews, fetches the user, decides encryption, applies the theme and remembers the user", async () => {
    const page = startPage({ unlockedBefore: true });
    page.http.on(REFRESH, renewed).on(ME, jsonReply(200, user)).on(KEYS, jsonReply(200, keys.record));
    await bootSession();
    expect(authStore.getState()).toMatchObject({ status: "signedIn", user, encryption: "unlocked", bootError: null, offline: false });
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(localStorage.getItem(LAST_USER_KEY)).toBe(user.id);
    expect(await userCache.lastUser()).toEqual(user);
    expect(page.secureStore.values.get(REFRESH_TOKEN_KEY)).toBe(tokenPair("new", 0).refreshToken);
  });

  // A server that cannot be reached, fails, is busy or answers unreadably says nothing about the
  // session: the start waits with Retry and the stored token stays. Only a refusal signs out.
  it.each([
    ["the renewal cannot reach the server", { [REFRESH]: noReply }, "network"],
    ["the renewal gets 503", { [REFRESH]: errorReply(503, "SERVER_ERROR") }, "network"],
    ["the renewal gets 500 from a proxy page", { [REFRESH]: textReply(500, "<html>") }, "network"],
    ["the renewal gets 429", { [REFRESH]: errorReply(429, "RATE_LIMITED", { retryAfterSec: 5 }) }, "network"],
    ["the user cannot be fetched", { [REFRESH]: renewed, [ME]: noReply }, "network"],
    ["the user fetch gets 502", { [REFRESH]: renewed, [ME]: textReply(502, "Bad gateway") }, "network"],
    ["the user fetch gets 429", { [REFRESH]: renewed, [ME]: errorReply(429, "RATE_LIMITED") }, "network"],
    ["the user reply is not JSON", { [REFRESH]: renewed, [ME]: textReply(200, "<html>") }, "network"],
    ["the user reply misses fields", { [REFRESH]: renewed, [ME]: jsonReply(200, { id: user.id }) }, "network"],
    ["the key record gets 503 and none is cached", { [REFRESH]: renewed, [ME]: jsonReply(200, user), [KEYS]: errorReply(503, "SERVER_ERROR") }, "network"],
    ["the renewal is refused", { [REFRESH]: errorReply(401, "INVALID_REFRESH_TOKEN") }, "signedOut"],
    ["the renewal gets 403", { [REFRESH]: errorReply(403, "FORBIDDEN") }, "signedOut"],
    ["the user fetch is refused", { [REFRESH]: renewed, [ME]: errorReply(401, "UNAUTHORIZED") }, "signedOut"],
  ])("when %s the start ends as %s", async (_case, routes, outcome) => {
    const page = startPage({ unlockedBefore: true });
    for (const [route, answer] of Object.entries(routes)) page.http.on(route, answer);
    await bootSession();
    const state = authStore.getState();
    if (outcome === "network") {
      expect(state).toMatchObject({ status: "booting", bootError: "network", user: null });
      expect(page.secureStore.values.has(REFRESH_TOKEN_KEY)).toBe(true);
    } else {
      // Signed out without asking: sign-in is to say why.
      expect(state).toMatchObject({ status: "signedOut", bootError: null, user: null, accessToken: null, sessionEnded: true });
      expect(page.secureStore.values.has(REFRESH_TOKEN_KEY)).toBe(false);
      // Signing out of a dead session does not lock the device: its key stays for the next sign-in.
      expect(page.secureStore.values.has(privateKeyEntry(user.id))).toBe(true);
    }
  });

  it("signs the last user in offline when the server is unreachable and the device holds the unlocked key", async () => {
    const page = startPage({ unlockedBefore: true });
    await userCache.rememberUser(user);
    await userCache.saveMyKeys(user.id, keys.record);
    page.http.on(REFRESH, noReply).on(KEYS, noReply);
    await bootSession();
    expect(authStore.getState()).toMatchObject({ status: "signedIn", user, encryption: "unlocked", offline: true, bootError: null });
    expect(page.secureStore.values.get(REFRESH_TOKEN_KEY)).toBe("refresh-stored");
  });

  it("waits with the network error when the last user is locked on this device", async () => {
    const page = startPage({ unlockedBefore: false });
    await userCache.rememberUser(user);
    page.http.on(REFRESH, noReply);
    await bootSession();
    expect(authStore.getState()).toMatchObject({ status: "booting", bootError: "network" });
  });

  it("starts again on Retry and signs in once the server answers", async () => {
    const page = startPage({ unlockedBefore: true });
    page.http.on(REFRESH, noReply);
    await bootSession();
    expect(authStore.getState().bootError).toBe("network");
    page.http.on(REFRESH, renewed).on(ME, jsonReply(200, user)).on(KEYS, jsonReply(200, keys.record));
    await bootSession();
    expect(authStore.getState()).toMatchObject({ status: "signedIn", bootError: null, offline: false });
  });
});
