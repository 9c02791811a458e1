// @vitest-environment node
import { keyOpsInThread, sealWorkspaceMeta, WorkspaceMeta, type UserDto, type WorkspaceKeysResponse } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { v7 as uuidv7 } from "uuid";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { installServices } from "../api/services";
import { createMemoryLocalStore } from "../platform/memory-local-store";
import { resetLocalStoreHandle, type LocalStore } from "../platform/local-store";
import { keyPinsKey } from "../platform/local-store-limits";
import { withFailingKv } from "../test/local-store-fixtures";
import type { PlatformBridge } from "../platform/platform-bridge";
import { consoleStore } from "../console/console-store";
import { createInstallation, signUpThrough, startDevServer, testAppInfo, type Installation, type RunningServer } from "../test/dev-server";
import { createWorkspace, fetchWorkspaces } from "../workspace/workspace-operations";
import { ENCRYPTED_WORKSPACE_LABEL, sealWorkspaceName, workspaceDisplayName } from "../workspace/workspace-name";
import { encryptionNoticeStore, unknownWorkspaceKeyMessage, unreadablePinsMessage } from "./encryption-notices";
import { keyFingerprint } from "./key-pins";
import { sharedKeyRing, WorkspaceKeyRing } from "./key-ring";
import { loadWorkspaceKeys } from "./load-workspace-keys";
import { keyPinStore, PinStoreError } from "./pin-store";
import { lockEncryption, setUnlockedIdentity } from "./unlocked-identity";
import { sealForSelf } from "./workspace-key-grants";
import { generateWorkspaceKey, sealWorkspaceKey } from "./workspace-keys";

// The real development server holds the workspaces; in front of it the client meets a server that
// adds or swaps sealed keys, which anyone who knows the user's public key can make.
let server: RunningServer;
let app: Installation;
let user: UserDto;
let keys: { publicKey: string; privateKey: Uint8Array };

beforeAll(async () => {
  await readyCrypto();
  server = await startDevServer();
  app = createInstallation(server);
  user = (await signUpThrough(server, app)).signedIn.user;
  const { privateKey, recoveryWords: _words, ...request } = await keyOpsInThread.generate(user.id, "a long encryption passphrase");
  keys = { publicKey: (await app.api.keys.setUp(request)).publicKey, privateKey };
});

afterAll(async () => {
  resetLocalStoreHandle();
  await server?.close();
});

beforeEach(() => {
  app.lies.length = 0;
});

/** A new start of the app on a device whose local store outlives it: an empty key ring, the same store. */
function startOn(device: LocalStore): void {
  resetLocalStoreHandle();
  sharedKeyRing.clear();
  consoleStore.setState({ items: [] });
  encryptionNoticeStore.setState({ warnings: [] });
  const bridge = { secureStore: app.secureStore, app: testAppInfo, localStore: { open: async () => device } } as unknown as PlatformBridge;
  installServices({ bridge, api: app.api, tokens: app.tokens, keyOps: keyOpsInThread, deviceInfo: app.device });
  setUnlockedIdentity({ userId: user.id, publicKey: keys.publicKey, privateKey: keys.privateKey.slice() });
}

/** The server answers the user's sealed keys of the workspace with `replace` applied. */
function lieAboutKeys(workspaceId: string, replace: (real: WorkspaceKeysResponse["keys"]) => WorkspaceKeysResponse["keys"]) {
  app.lies.push({ method: "GET", path: new RegExp(`^/v1/workspaces/${workspaceId}/keys/me$`), reply: (real) => ({ keys: replace(real.keys) }) });
}

const encryptionErrors = () => consoleStore.getState().items.filter((entry) => entry.kind === "error" && entry.source === "Encryption");

describe("keys the server offers for a workspace", () => {
  it("are refused in a version the device never accepted, for sealing and opening alike, and the user is told once", async () => {
    const device = createMemoryLocalStore();
    startOn(device);
    const workspace = await createWorkspace("Team");
    const genuine = sharedKeyRing.current(workspace.id)!.key.slice();
    const invented = generateWorkspaceKey();
    const inventedRing = new WorkspaceKeyRing();
    inventedRing.set(workspace.id, 2, invented);
    const forgedName = sealWorkspaceMeta(workspace.id, inventedRing, WorkspaceMeta.parse({ name: "Forged" }));
    lieAboutKeys(workspace.id, (real) => [...real, { keyVersion: 2, sealedKey: sealWorkspaceKey(invented, keys.publicKey) }]);
    app.lies.push({
      method: "GET",
      path: /^\/v1\/workspaces$/,
      reply: (real) => ({ workspaces: real.workspaces.map((listed: { id: string }) => (listed.id === workspace.id ? { ...listed, name: forgedName } : listed)) }),
    });

    startOn(device);
    const listed = (await fetchWorkspaces(user.id)).find((candidate) => candidate.id === workspace.id)!;
    expect(sharedKeyRing.current(workspace.id)).toEqual({ keyVersion: 1, key: genuine });
    expect(sharedKeyRing.get(workspace.id, 2)).toBeUndefined();
    expect(sealWorkspaceName(workspace.id, "Renamed").kv).toBe(1);
    expect(workspaceDisplayName(listed)).toBe(ENCRYPTED_WORKSPACE_LABEL);
    // The forged name does not open, so the notice names the workspace by its id.
    expect(encryptionErrors().map((entry) => entry.kind === "error" && entry.text)).toEqual([unknownWorkspaceKeyMessage(workspace.id, null)]);
    expect(encryptionNoticeStore.getState().warnings).toEqual([unknownWorkspaceKeyMessage(workspace.id, null)]);

    // The next start meets the same lie and keeps refusing it, without telling the user again.
    startOn(device);
    await loadWorkspaceKeys(workspace.id);
    expect(sharedKeyRing.get(workspace.id, 2)).toBeUndefined();
    expect(sharedKeyRing.current(workspace.id)?.keyVersion).toBe(1);
    expect([encryptionErrors(), encryptionNoticeStore.getState().warnings]).toEqual([[], []]);
  });

  it("are refused when the server swaps the key of the version the device pinned", async () => {
    const device = createMemoryLocalStore();
    startOn(device);
    const workspace = await createWorkspace("Team");
    const swapped = generateWorkspaceKey();
    lieAboutKeys(workspace.id, () => [{ keyVersion: 1, sealedKey: sealWorkspaceKey(swapped, keys.publicKey) }]);

    startOn(device);
    await loadWorkspaceKeys(workspace.id);
    expect(sharedKeyRing.has(workspace.id)).toBe(false);
    expect(() => sealWorkspaceName(workspace.id, "Renamed")).toThrow(`No key for workspace ${workspace.id}`);
    expect(encryptionNoticeStore.getState().warnings).toEqual([unknownWorkspaceKeyMessage(workspace.id, null)]);
  });

  it("are taken on first sight in the first version only, which is pinned from then on", async () => {
    const id = uuidv7();
    const key = generateWorkspaceKey();
    const ring = new WorkspaceKeyRing();
    ring.set(id, 1, key);
    startOn(createMemoryLocalStore());
    await app.api.workspaces.create({ id, name: sealWorkspaceMeta(id, ring, WorkspaceMeta.parse({ name: "Elsewhere" })), keyGrant: { keyVersion: 1, sealedKey: sealForSelf(key) } });
    lieAboutKeys(id, (real) => [{ keyVersion: 3, sealedKey: sealWorkspaceKey(generateWorkspaceKey(), keys.publicKey) }, ...real]);

    const device = createMemoryLocalStore();
    startOn(device);
    await loadWorkspaceKeys(id);
    expect(sharedKeyRing.current(id)).toEqual({ keyVersion: 1, key });
    expect(await keyPinStore.read(user.id, id)).toEqual({ versions: { 1: keyFingerprint(key) }, told: [3] });
    expect(encryptionNoticeStore.getState().warnings).toEqual([unknownWorkspaceKeyMessage(id, null)]);
  });

  it("are told once per workspace, naming it, however many versions the server invents", async () => {
    const device = createMemoryLocalStore();
    startOn(device);
    const workspace = await createWorkspace("Team");
    const invented = Array.from({ length: 500 }, (_, index) => ({ keyVersion: index + 2, sealedKey: sealWorkspaceKey(generateWorkspaceKey(), keys.publicKey) }));
    lieAboutKeys(workspace.id, (real) => [...real, ...invented]);

    startOn(device);
    await fetchWorkspaces(user.id);
    // A second list in the same session meets the same lie without a word.
    sharedKeyRing.clear();
    await fetchWorkspaces(user.id);
    const told = unknownWorkspaceKeyMessage(workspace.id, "Team");
    expect(told).toContain("“Team”");
    expect(encryptionErrors().map((entry) => entry.kind === "error" && entry.text)).toEqual([told]);
    expect(encryptionNoticeStore.getState().warnings).toEqual([told]);
    expect(sharedKeyRing.current(workspace.id)?.keyVersion).toBe(1);
  });

  it.each([
    { operation: "get", case: "the pins cannot be read and the server swaps the pinned key" },
    { operation: "set", case: "the pin of a first sight cannot be kept" },
  ] as const)("are none taken while $case", async ({ operation }) => {
    const { store: device, failing } = withFailingKv(createMemoryLocalStore(), (key) => key.startsWith("keyPins."));
    startOn(device);
    const workspace = await createWorkspace("Team");
    const pinned = await keyPinStore.read(user.id, workspace.id);
    const swapped = generateWorkspaceKey();
    lieAboutKeys(workspace.id, () => [{ keyVersion: 1, sealedKey: sealWorkspaceKey(swapped, keys.publicKey) }]);
    // Unreadable pins would make the swap look like a first sight; a pin that cannot be written
    // matters at a first sight, which taking the record away makes of this one.
    if (operation === "set") await device.kv.delete(keyPinsKey(workspace.id));

    startOn(device);
    failing.add(operation);
    await expect(loadWorkspaceKeys(workspace.id)).rejects.toBeInstanceOf(PinStoreError);
    expect(sharedKeyRing.has(workspace.id)).toBe(false);
    expect(encryptionNoticeStore.getState().warnings).toEqual([unreadablePinsMessage(workspace.id, null)]);

    failing.clear();
    if (operation === "get") {
      // Once the record reads again it still holds the real key, and the swap is refused.
      expect(await keyPinStore.read(user.id, workspace.id)).toEqual(pinned);
      await loadWorkspaceKeys(workspace.id);
      expect(sharedKeyRing.has(workspace.id)).toBe(false);
    }
  });
});

describe("a key load that outlives its session", () => {
  /** The device's store, with its reads of the workspace's pins waiting until the test lets them go. */
  function heldPinReads(device: LocalStore, workspaceId: string) {
    let started: () => void = () => undefined;
    let release: () => void = () => undefined;
    const reading = new Promise<void>((resolve) => (started = resolve));
    const released = new Promise<void>((resolve) => (release = resolve));
    const held: LocalStore = {
      ...device,
      kv: {
        ...device.kv,
        get: async (key) => {
          if (key !== keyPinsKey(workspaceId)) return device.kv.get(key);
          started();
          await released;
          return device.kv.get(key);
        },
      },
    };
    return { held, reading, release };
  }

  it.each([
    { case: "signs out", signsInAgain: false },
    { case: "signs out and in again", signsInAgain: true },
  ])("is dropped when the user $case while it waits, and a later unlock loads on its own", async ({ signsInAgain }) => {
    const device = createMemoryLocalStore();
    startOn(device);
    const workspace = await createWorkspace("Team");
    const { held, reading, release } = heldPinReads(device, workspace.id);
    startOn(held);

    const stale = loadWorkspaceKeys(workspace.id);
    await reading;
    await lockEncryption(user.id);
    if (signsInAgain) startOn(held);
    const fresh = signsInAgain ? loadWorkspaceKeys(workspace.id) : null;
    release();

    await expect(stale).rejects.toThrow("Encryption is locked");
    await fresh;
    expect(sharedKeyRing.has(workspace.id)).toBe(signsInAgain);
  });
});
