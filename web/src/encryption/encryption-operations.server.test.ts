// @vitest-environment node
import { InvalidRecoveryKeyError, keyOpsInThread, WrongPassphraseError, type UserDto } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { authStore, initialAuthState } from "../account/auth-store";
import { pendingPassword, rememberPendingPassword } from "../account/pending-password";
import { installServices } from "../api/services";
import { dropUnlockedKeys, isUnlocked, privateKeyEntry, unlockedPrivateKey } from "../crypto/unlocked-identity";
import { createMemoryLocalStore } from "../platform/memory-local-store";
import type { PlatformBridge } from "../platform/platform-bridge";
import { createInstallation, signUpThrough, startDevServer, testAppInfo, type Installation, type RunningServer } from "../test/dev-server";
import { installPageStorage } from "../test/page-services";
import { setThemePreference, THEME_KEY } from "../settings/theme";
import {
  changePassphrase,
  completeEncryptionSetup,
  finishRecovery,
  recoverWithRecoveryKey,
  saveRegeneratedRecoveryKey,
  startRecoveryKeyRegeneration,
  unlockWithPassphrase,
  verifyPassphrase,
} from "./encryption-operations";

// The encryption flows against the real development server with the real key operations. The cases
// run in order on one account, as its user would go through them.
const FIRST = "the first encryption passphrase";
const SECOND = "the second encryption passphrase";
const THIRD = "chosen after recovering the key";

let server: RunningServer;
let app: Installation;
let user: UserDto;
let recoveryWords: string[];

function lockedPage(): void {
  dropUnlockedKeys();
  authStore.setState({ ...initialAuthState(), status: "signedIn", user, encryption: "locked" });
}

beforeAll(async () => {
  await readyCrypto();
  // The unlocked session's theme is written on the page's root element.
  const { window } = installPageStorage();
  Object.assign(globalThis, { window, document: window.document });
  server = await startDevServer();
  app = createInstallation(server);
  user = (await signUpThrough(server, app)).signedIn.user;
  const bridge = { secureStore: app.secureStore, app: testAppInfo, localStore: { open: async () => createMemoryLocalStore() } } as unknown as PlatformBridge;
  installServices({ bridge, api: app.api, tokens: app.tokens, keyOps: keyOpsInThread, deviceInfo: app.device });
  authStore.setState({ ...initialAuthState(), status: "signedIn", user, encryption: "needsSetup" });
});

afterAll(async () => {
  dropUnlockedKeys();
  await server?.close();
});

describe("encryption against the server", () => {
  it("sets up: the keys reach the server and the secure store, the session is unlocked, the kept password goes", async () => {
    rememberPendingPassword("correct horse 42");
    const generated = await keyOpsInThread.generate(user.id, FIRST);
    recoveryWords = generated.recoveryWords;
    await completeEncryptionSetup(generated);
    expect(authStore.getState()).toMatchObject({ encryption: "unlocked", user: { encryptionSetUp: true } });
    expect(app.secureStore.values.has(privateKeyEntry(user.id))).toBe(true);
    expect(unlockedPrivateKey()).toBe(generated.privateKey);
    expect(pendingPassword()).toBeNull();
  });

  it("sends a user whose account already has keys to unlock, dropping the keys made here", async () => {
    const again = await keyOpsInThread.generate(user.id, FIRST);
    await expect(completeEncryptionSetup(again)).rejects.toMatchObject({ code: "KEYS_ALREADY_SET_UP" });
    expect(authStore.getState().encryption).toBe("locked");
    expect(again.privateKey.every((byte) => byte === 0)).toBe(true);
  });

  it("unlocks only with the right passphrase, into the user's own theme", async () => {
    user = await app.api.me.update({ preferences: { theme: "light" } });
    lockedPage();
    setThemePreference("dark");
    await expect(unlockWithPassphrase("not the passphrase")).rejects.toBeInstanceOf(WrongPassphraseError);
    expect(authStore.getState().encryption).toBe("locked");
    expect(isUnlocked()).toBe(false);
    await unlockWithPassphrase(FIRST);
    expect(authStore.getState().encryption).toBe("unlocked");
    expect([localStorage.getItem(THEME_KEY), document.documentElement.getAttribute("data-theme")]).toEqual(["light", "light"]);
  });

  it("changes the passphrase after proving the current one; only the new one unlocks then", async () => {
    await expect(changePassphrase("not the passphrase", SECOND)).rejects.toBeInstanceOf(WrongPassphraseError);
    await changePassphrase(FIRST, SECOND);
    await expect(verifyPassphrase(FIRST)).rejects.toBeInstanceOf(WrongPassphraseError);
    await verifyPassphrase(SECOND);
    expect(authStore.getState().encryption).toBe("unlocked");
  });

  it("keeps the old Recovery Key until a regenerated one is saved, and only the new one afterwards", async () => {
    await expect(startRecoveryKeyRegeneration(FIRST)).rejects.toBeInstanceOf(WrongPassphraseError);
    // Cancelled after the words were shown: nothing was sent.
    const dropped = await startRecoveryKeyRegeneration(SECOND);
    (await recoverWithRecoveryKey(recoveryWords)).privateKey.fill(0);

    const kept = await startRecoveryKeyRegeneration(SECOND);
    expect(kept.words).toHaveLength(24);
    expect(kept.words).not.toEqual(dropped.words);
    await saveRegeneratedRecoveryKey(kept.body);
    await expect(recoverWithRecoveryKey(recoveryWords)).rejects.toBeInstanceOf(InvalidRecoveryKeyError);
    recoveryWords = kept.words;
  });

  it("recovers with the Recovery Key and a new passphrase, which unlocks from then on", async () => {
    lockedPage();
    app.secureStore.values.delete(privateKeyEntry(user.id));
    const recovered = await recoverWithRecoveryKey(recoveryWords.map((word) => word.toUpperCase()));
    expect(isUnlocked()).toBe(false);
    await finishRecovery(recovered, THIRD);
    expect(authStore.getState().encryption).toBe("unlocked");
    expect(app.secureStore.values.has(privateKeyEntry(user.id))).toBe(true);

    lockedPage();
    await expect(unlockWithPassphrase(SECOND)).rejects.toBeInstanceOf(WrongPassphraseError);
    await unlockWithPassphrase(THIRD);
    expect(authStore.getState().encryption).toBe("unlocked");
  });
});
