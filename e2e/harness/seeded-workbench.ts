// A user who already has encryption set up and one workspace, made straight against the server, and
// the app signed in as that user on the workspace: the start of every flow that works inside the
// workbench rather than on the way into it.
import { cryptoLib, newEntityId, sealWorkspaceMeta } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterAll, beforeAll } from "vitest";
import { generate } from "@velorn/shared/crypto/user-keys";
import { sealWorkspaceKey } from "../../web/src/crypto/workspace-keys.ts";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { createInstallation, signUpThrough } from "../../web/src/test/dev-server.ts";
import { launchApp, type LaunchOptions, type RunningApp } from "./app.ts";
import type { DevServer } from "./devserver.ts";
import { pageActions, restartPage } from "./page-actions.ts";
import { openInTabs } from "./request-tab.ts";
import { freshProfile, type Profile } from "./profile.ts";

export const SEEDED_PASSPHRASE = "a long passphrase for the workbench";

export interface SeededAccount {
  identity: { email: string; password: string };
  userId: string;
  workspaceId: string;
  /** The workspace's key, for flows that seal items of their own. */
  keyRing: MapKeyRing;
  /** The account's API client, signed in on a device of its own. */
  api: ReturnType<typeof createInstallation>["api"];
}

export async function seedAccount(server: Pick<DevServer, "origin">, workspaceName = "Storefront"): Promise<SeededAccount> {
  await readyCrypto();
  const node = createInstallation(server);
  const { identity, signedIn } = await signUpThrough(server, node);
  const keys = generate(signedIn.user.id, SEEDED_PASSPHRASE);
  const { privateKey, recoveryWords: _words, ...setUp } = keys;
  privateKey.fill(0);
  await node.api.keys.setUp(setUp);
  const workspaceId = newEntityId();
  const workspaceKey = cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
  const keyRing = new MapKeyRing().set(workspaceId, 1, workspaceKey);
  await node.api.workspaces.create({
    id: workspaceId,
    name: sealWorkspaceMeta(workspaceId, keyRing, { schemaVersion: 1, name: workspaceName, description: "" }),
    keyGrant: { keyVersion: 1, sealedKey: sealWorkspaceKey(workspaceKey, setUp.publicKey) },
  });
  return { identity, userId: signedIn.user.id, workspaceId, keyRing, api: node.api };
}

/** Writes items into the account's workspace from a device of its own, before the app starts. */
export async function seedItems(account: SeededAccount, write: (seed: WorkspaceSyncEngine) => void): Promise<void> {
  const seed = new WorkspaceSyncEngine({ workspaceId: account.workspaceId, userId: account.userId, api: account.api, keyRing: account.keyRing, persistence: createMemoryPersistence() });
  await seed.load();
  write(seed);
  await seed.flush();
  seed.dispose();
}

/** The ids of a collection Shop with the requests List orders and Refunds, filled in by `seedShop`. */
export interface ShopIds {
  collection: string;
  orders: string;
  refunds: string;
}

/** Seeds the collection Shop with its two requests, whose URLs lead nowhere; their ids go into `ids`. */
export const seedShop = (account: SeededAccount, ids: ShopIds) =>
  seedItems(account, (seed) => {
    ids.collection = seed.createItem("collection", null, { name: "Shop" })!.id;
    ids.orders = seed.createRequest(ids.collection, { name: "List orders", url: "http://127.0.0.1:9/orders" }).id;
    ids.refunds = seed.createRequest(ids.collection, { name: "Refunds", url: "http://127.0.0.1:9/refunds" }).id;
  });

// The secure store is the session's keyring, which every app started in this D-Bus session shares:
// a session left there by an earlier flow would be resumed (and refused by this flow's server).
const SESSION_ENTRIES = ["vn.refreshToken", "vn.deviceId"];

export async function forgetStoredSessions(app: RunningApp, userId?: string): Promise<void> {
  for (const key of [...SESSION_ENTRIES, ...(userId ? [`vn.userPrivateKey.${userId}`] : [])]) {
    await app.invoke("secure_store_delete", { key }).catch(() => undefined);
  }
}

/** From the sign-in screen to the unlock screen with the account's e-mail and password. */
export async function signInUntilUnlock(app: RunningApp, account: SeededAccount): Promise<void> {
  const page = pageActions(app);
  await page.route("#/sign-in");
  await page.type("signin-email", account.identity.email);
  await page.type("signin-password", account.identity.password);
  await page.click("signin-submit");
  await page.route("#/encryption/unlock");
}

/** Signs the running app in as the account and unlocks its key; resolves on the workspace's workbench. */
export async function signInToWorkbench(app: RunningApp, account: SeededAccount): Promise<void> {
  const page = pageActions(app);
  await forgetStoredSessions(app);
  await restartPage(app);
  await signInUntilUnlock(app, account);
  await page.type("unlock-passphrase", SEEDED_PASSPHRASE);
  await page.click("unlock-submit");
  await page.route(`#/w/${account.workspaceId}`);
  await page.shown("workbench");
}

export interface SeededWorkbench {
  /** The running app; a new one after `restart`. */
  app: RunningApp;
  profile: Profile;
  account: SeededAccount;
  /** Ends the app and starts it again on the same profile, back on the workspace's workbench. */
  restart(): Promise<void>;
  /** Closes the app and removes its profile. */
  close(): Promise<void>;
}

/** After a start on a profile that was signed in: straight back, or the keys unlocked again. */
async function backToWorkbench(app: RunningApp, account: SeededAccount): Promise<void> {
  const page = pageActions(app);
  const workbench = `#/w/${account.workspaceId}`;
  const where = await app.waitForPage<string>(`["#/encryption/unlock", ${JSON.stringify(workbench)}].find((hash) => location.hash === hash)`, 30_000);
  if (where !== workbench) {
    await page.type("unlock-passphrase", SEEDED_PASSPHRASE);
    await page.click("unlock-submit");
  }
  await page.route(workbench);
  await page.shown("workbench");
}

export interface SeededWorkbenchOptions extends LaunchOptions {
  /** Writes what the flow needs into the account's workspace before the app starts. */
  seed?: (account: SeededAccount) => Promise<void>;
}

/** A fresh profile, a seeded account and the app open on its workspace. */
export async function openSeededWorkbench(server: Pick<DevServer, "origin">, options: SeededWorkbenchOptions = {}): Promise<SeededWorkbench> {
  const { seed, ...launch } = options;
  const account = await seedAccount(server);
  await seed?.(account);
  const profile = freshProfile();
  const start = () => launchApp({ ...launch, env: { ...profile.env, ...launch.env } });
  const app = await start();
  try {
    await signInToWorkbench(app, account);
  } catch (failure) {
    await app.close();
    profile.remove();
    throw failure;
  }
  const workbench: SeededWorkbench = {
    app,
    profile,
    account,
    restart: async () => {
      await workbench.app.close();
      workbench.app = await start();
      await backToWorkbench(workbench.app, account);
    },
    close: async () => {
      await forgetStoredSessions(workbench.app, account.userId);
      await workbench.app.close();
      profile.remove();
    },
  };
  return workbench;
}

/**
 * For a test file: the app on a seeded account, the collection Shop (`seedShop`) with its two
 * requests open in tabs, List orders active; closed after the file.
 */
export function useShopWorkbench(server: Pick<DevServer, "origin">): { app: () => RunningApp; ids: ShopIds } {
  const ids: ShopIds = { collection: "", orders: "", refunds: "" };
  let workbench: SeededWorkbench | null = null;
  beforeAll(async () => {
    await readyCrypto();
    workbench = await openSeededWorkbench(server, { seed: (account) => seedShop(account, ids) });
    await openInTabs(workbench.app, ids.collection, [ids.refunds, ids.orders]);
  });
  afterAll(async () => {
    await workbench?.close();
  });
  return { app: () => workbench!.app, ids };
}
