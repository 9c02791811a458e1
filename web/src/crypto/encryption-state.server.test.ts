// @vitest-environment node
import { bytesToBase64, cryptoLib, keyOpsInThread, sealWorkspaceMeta, type UserDto, type UserKeyRecordDto } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { v7 as uuidv7 } from "uuid";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { userCache } from "../api/user-cache";
import { installServices } from "../api/services";
import { createMemoryLocalStore } from "../platform/memory-local-store";
import type { PlatformBridge } from "../platform/platform-bridge";
import {
  createInstallation,
  serverHook,
  signUpThrough,
  startDevServer,
  testAppInfo,
  type Installation,
  type RunningServer,
} from "../test/dev-server";
import { resolveEncryptionState, serverKeyDiffersStore } from "./encryption-state";
import { sharedKeyRing, WorkspaceKeyRing } from "./key-ring";
import { loadWorkspaceKeys } from "./load-workspace-keys";
import { dropUnlockedKeys, lockEncryption, privateKeyEntry, requireUnlocked, storeUnlockedKey } from "./unlocked-identity";
import { sealForSelf } from "./workspace-key-grants";
import { generateWorkspaceKey } from "./workspace-keys";

// Deciding the encryption state against the real development server, with the user's key record
// made by the real key operations.
let server: RunningServer;

/** A user whose keys are set up on the server, and one who has none yet. */
let withKeys: { app: Installation; user: UserDto; record: UserKeyRecordDto; privateKey: Uint8Array };
let withoutKeys: { app: Installation; user: UserDto };

beforeAll(async () => {
  await readyCrypto();
  server = await startDevServer();
  const app = createInstallation(server);
  const { signedIn } = await signUpThrough(server, app);
  const generated = await keyOpsInThread.generate(signedIn.user.id, "a long encryption passphrase");
  const { privateKey, recoveryWords: _words, ...request } = generated;
  const record = await app.api.keys.setUp(request);
  withKeys = { app, user: await app.api.me.get(), record, privateKey };

  const other = createInstallation(server);
  withoutKeys = { app: other, user: (await signUpThrough(server, other)).signedIn.user };
});

afterAll(async () => {
  await server?.close();
});

/** Makes the services of a page on this installation, with a fresh in-memory local store. */
function startPage(app: Installation) {
  const bridge = {
    secureStore: app.secureStore,
    app: testAppInfo,
    localStore: { open: async () => createMemoryLocalStore() },
  } as unknown as PlatformBridge;
  installServices({ bridge, api: app.api, tokens: app.tokens, keyOps: keyOpsInThread, deviceInfo: app.device });
}

beforeEach(async () => {
  await serverHook(server, "DELETE", "/__test/faults");
  dropUnlockedKeys();
  serverKeyDiffersStore.setState({ differs: false });
  for (const { app } of [withKeys, withoutKeys]) {
    app.secureStore.values.clear();
    app.secureStore.calls.length = 0;
    app.sent.length = 0;
  }
});

const otherPrivateKey = () => cryptoLib().crypto_box_keypair().privateKey;

type Server = "answers" | "unreachable" | "failing";
interface Row {
  name: string;
  user: () => UserDto;
  stored: () => string | null;
  server?: Server;
  cached?: boolean;
  expected: "needsSetup" | "locked" | "unlocked" | { status: number };
  keyRecordAsked: boolean;
  storedKeyKept?: boolean;
  serverKeyDiffers?: boolean;
}

const rows: Row[] = [
  {
    name: "a user without encryption set up needs set-up, and nothing is asked",
    user: () => withoutKeys.user,
    stored: () => null,
    expected: "needsSetup",
    keyRecordAsked: false,
  },
  {
    name: "nothing stored on the device is locked, without asking the server",
    user: () => withKeys.user,
    stored: () => null,
    expected: "locked",
    keyRecordAsked: false,
  },
  {
    name: "the matching stored key is unlocked",
    user: () => withKeys.user,
    stored: () => bytesToBase64(withKeys.privateKey),
    expected: "unlocked",
    keyRecordAsked: true,
    storedKeyKept: true,
  },
  {
    name: "a stored key of 31 bytes is deleted and locked",
    user: () => withKeys.user,
    stored: () => bytesToBase64(withKeys.privateKey.subarray(0, 31)),
    expected: "locked",
    keyRecordAsked: true,
    storedKeyKept: false,
  },
  {
    name: "a stored key of another key pair than the server's record is kept, and locked with the user told",
    user: () => withKeys.user,
    stored: () => bytesToBase64(otherPrivateKey()),
    expected: "locked",
    keyRecordAsked: true,
    storedKeyKept: true,
    serverKeyDiffers: true,
  },
  {
    name: "a stored text that is not base64 is deleted and locked",
    user: () => withKeys.user,
    stored: () => "%%% not base64",
    expected: "locked",
    keyRecordAsked: true,
    storedKeyKept: false,
  },
  {
    name: "a server without a key record means set-up when the device holds no working key",
    user: () => ({ ...withoutKeys.user, encryptionSetUp: true }),
    stored: () => "%%% not base64",
    expected: "needsSetup",
    keyRecordAsked: true,
    storedKeyKept: false,
  },
  {
    name: "a server without a key record does not send a device holding a working key to set-up",
    user: () => ({ ...withoutKeys.user, encryptionSetUp: true }),
    stored: () => bytesToBase64(otherPrivateKey()),
    expected: "locked",
    keyRecordAsked: true,
    storedKeyKept: true,
    serverKeyDiffers: true,
  },
  {
    name: "a user record that says not set up does not send a device holding a working key to set-up",
    user: () => ({ ...withoutKeys.user, encryptionSetUp: false }),
    stored: () => bytesToBase64(otherPrivateKey()),
    expected: "locked",
    keyRecordAsked: true,
    storedKeyKept: true,
    serverKeyDiffers: true,
  },
  {
    name: "offline with the cached record and the matching key is unlocked",
    user: () => withKeys.user,
    stored: () => bytesToBase64(withKeys.privateKey),
    server: "unreachable",
    cached: true,
    expected: "unlocked",
    keyRecordAsked: true,
    storedKeyKept: true,
  },
  {
    name: "offline without a cached record passes the network error on",
    user: () => withKeys.user,
    stored: () => bytesToBase64(withKeys.privateKey),
    server: "unreachable",
    expected: { status: 0 },
    keyRecordAsked: true,
    storedKeyKept: true,
  },
  {
    name: "a failing server with the cached record is unlocked like offline",
    user: () => withKeys.user,
    stored: () => bytesToBase64(withKeys.privateKey),
    server: "failing",
    cached: true,
    expected: "unlocked",
    keyRecordAsked: true,
    storedKeyKept: true,
  },
  {
    name: "a failing server without a cached record passes its error on",
    user: () => withKeys.user,
    stored: () => bytesToBase64(withKeys.privateKey),
    server: "failing",
    expected: { status: 503 },
    keyRecordAsked: true,
    storedKeyKept: true,
  },
];

const FAULTS: Record<Server, object | null> = {
  answers: null,
  unreachable: { drop: { pathPrefix: "/v1/keys/me", count: 5 } },
  failing: { fail: { pathPrefix: "/v1/keys/me", status: 503, count: 5 } },
};

describe("resolving the encryption state", () => {
  it.each(rows)("$name", async (row) => {
    const user = row.user();
    const app = user.id === withKeys.user.id ? withKeys.app : withoutKeys.app;
    startPage(app);
    const stored = row.stored();
    if (stored !== null) app.secureStore.values.set(privateKeyEntry(user.id), stored);
    if (row.cached) await userCache.saveMyKeys(user.id, withKeys.record);
    const fault = FAULTS[row.server ?? "answers"];
    if (fault) await serverHook(server, "POST", "/__test/faults", fault);

    const outcome = await resolveEncryptionState(user).catch((error: unknown) => error);

    if (typeof row.expected === "string") expect(outcome).toBe(row.expected);
    else expect(outcome).toMatchObject({ name: "ApiError", ...row.expected });
    expect(app.sent.includes("GET /v1/keys/me")).toBe(row.keyRecordAsked);
    if (!row.keyRecordAsked) expect(app.secureStore.calls.filter((call) => call.operation !== "get")).toEqual([]);
    if (row.storedKeyKept !== undefined) expect(app.secureStore.values.get(privateKeyEntry(user.id))).toBe(row.storedKeyKept ? stored : undefined);
    expect(serverKeyDiffersStore.getState().differs).toBe(row.serverKeyDiffers ?? false);
    if (outcome === "unlocked") {
      const identity = requireUnlocked();
      expect(identity).toMatchObject({ userId: user.id, publicKey: withKeys.record.publicKey });
      expect(identity.privateKey).toEqual(withKeys.privateKey);
    } else {
      expect(() => requireUnlocked()).toThrow("Encryption is locked");
    }
  });

  it.each([
    {
      case: "names another public key",
      lie: { method: "GET", path: /^\/v1\/keys\/me$/, reply: (real: UserKeyRecordDto) => ({ ...real, publicKey: bytesToBase64(cryptoLib().crypto_box_keypair().publicKey) }) },
    },
    {
      case: "says the account has no key record",
      lie: { method: "GET", path: /^\/v1\/keys\/me$/, status: 404, reply: () => ({ error: { code: "NOT_FOUND", message: "No keys." } }) },
    },
  ])("keeps the device's working key when the server $case, and unlocks with it once the server tells the truth", async ({ lie }) => {
    const { app, user, privateKey } = withKeys;
    startPage(app);
    const stored = bytesToBase64(privateKey);
    app.secureStore.values.set(privateKeyEntry(user.id), stored);
    app.lies.push(lie);
    try {
      expect(await resolveEncryptionState(user)).toBe("locked");
    } finally {
      app.lies.length = 0;
    }
    expect(app.secureStore.values.get(privateKeyEntry(user.id))).toBe(stored);
    expect(serverKeyDiffersStore.getState().differs).toBe(true);

    expect(await resolveEncryptionState(user)).toBe("unlocked");
    expect(requireUnlocked().privateKey).toEqual(privateKey);
    expect(serverKeyDiffersStore.getState().differs).toBe(false);
  });

  it("caches the key record it fetched, so that the next start works offline", async () => {
    startPage(withKeys.app);
    withKeys.app.secureStore.values.set(privateKeyEntry(withKeys.user.id), bytesToBase64(withKeys.privateKey));
    expect(await resolveEncryptionState(withKeys.user)).toBe("unlocked");
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(await userCache.myKeys(withKeys.user.id)).toEqual(withKeys.record);

    dropUnlockedKeys();
    await serverHook(server, "POST", "/__test/faults", FAULTS.unreachable);
    expect(await resolveEncryptionState(withKeys.user)).toBe("unlocked");
  });
});

describe("the unlocked identity", () => {
  async function unlock() {
    startPage(withKeys.app);
    await storeUnlockedKey(withKeys.user.id, withKeys.record, withKeys.privateKey.slice());
    return requireUnlocked();
  }

  it("is stored for the next start when unlocked by a flow", async () => {
    const identity = await unlock();
    expect(identity.userId).toBe(withKeys.user.id);
    expect(withKeys.app.secureStore.values.get(privateKeyEntry(withKeys.user.id))).toBe(bytesToBase64(withKeys.privateKey));
  });

  it("stays unlocked for the page when the key cannot be stored, and says so to the caller", async () => {
    startPage(withKeys.app);
    withKeys.app.secureStore.failing.add("set");
    try {
      await expect(storeUnlockedKey(withKeys.user.id, withKeys.record, withKeys.privateKey.slice())).rejects.toMatch(/secure storage/);
    } finally {
      withKeys.app.secureStore.failing.clear();
    }
    expect(requireUnlocked().userId).toBe(withKeys.user.id);
  });

  it("never overwrites another working key in the secure store, and keeps the page unlocked", async () => {
    startPage(withKeys.app);
    const kept = bytesToBase64(withKeys.privateKey);
    withKeys.app.secureStore.values.set(privateKeyEntry(withKeys.user.id), kept);
    const other = cryptoLib().crypto_box_keypair();
    await storeUnlockedKey(withKeys.user.id, { publicKey: bytesToBase64(other.publicKey) }, other.privateKey);
    expect(withKeys.app.secureStore.values.get(privateKeyEntry(withKeys.user.id))).toBe(kept);
    expect(requireUnlocked().privateKey).toBe(other.privateKey);
  });

  it.each([
    ["the session ends, and the stored key stays for the next sign-in", () => dropUnlockedKeys(), true],
    ["the user signs out, and the stored key goes too", () => lockEncryption(withKeys.user.id), false],
  ])("wipes the private key and the workspace keys when %s", async (_case, end, kept) => {
    const identity = await unlock();
    const workspaceKey = generateWorkspaceKey();
    sharedKeyRing.set("ws", 1, workspaceKey);
    await end();
    expect(identity.privateKey.every((byte) => byte === 0)).toBe(true);
    expect(workspaceKey.every((byte) => byte === 0)).toBe(true);
    expect(sharedKeyRing.has("ws")).toBe(false);
    expect(() => requireUnlocked()).toThrow("Encryption is locked");
    expect(withKeys.app.secureStore.values.has(privateKeyEntry(withKeys.user.id))).toBe(kept);
  });
});

describe("loading workspace keys", () => {
  beforeEach(async () => {
    startPage(withKeys.app);
    await storeUnlockedKey(withKeys.user.id, withKeys.record, withKeys.privateKey.slice());
  });

  async function createWorkspace() {
    const id = uuidv7();
    const key = generateWorkspaceKey();
    const ring = new WorkspaceKeyRing();
    ring.set(id, 1, key);
    await withKeys.app.api.workspaces.create({
      id,
      name: sealWorkspaceMeta(id, ring, { schemaVersion: 1, name: "Team", description: "" }),
      keyGrant: { keyVersion: 1, sealedKey: sealForSelf(key) },
    });
    return { id, key: key.slice() };
  }

  it("opens the user's own sealed copy into the shared ring once per workspace", async () => {
    const workspace = await createWorkspace();
    await loadWorkspaceKeys(workspace.id);
    expect(sharedKeyRing.current(workspace.id)).toEqual({ keyVersion: 1, key: workspace.key });
    await loadWorkspaceKeys(workspace.id);
    expect(withKeys.app.sent.filter((call) => call === `GET /v1/workspaces/${workspace.id}/keys/me`)).toHaveLength(1);
  });

  it("uses the cached copies while the server cannot be reached, and fails without them", async () => {
    const cachedWorkspace = await createWorkspace();
    await loadWorkspaceKeys(cachedWorkspace.id);
    const uncachedWorkspace = await createWorkspace();
    await new Promise((resolve) => setTimeout(resolve, 10));
    sharedKeyRing.clear();

    await serverHook(server, "POST", "/__test/faults", { drop: { pathPrefix: "/v1/workspaces/", count: 5 } });
    await loadWorkspaceKeys(cachedWorkspace.id);
    expect(sharedKeyRing.current(cachedWorkspace.id)?.key).toEqual(cachedWorkspace.key);
    await expect(loadWorkspaceKeys(uncachedWorkspace.id)).rejects.toMatchObject({ status: 0, code: "NETWORK_ERROR" });
    expect(sharedKeyRing.has(uncachedWorkspace.id)).toBe(false);
  });

  it("needs the unlocked identity", async () => {
    dropUnlockedKeys();
    await expect(loadWorkspaceKeys(uuidv7())).rejects.toThrow("Encryption is locked");
  });

});
