// A signed-up user with encryption set up and one workspace sealed for them, made straight against the
// server, and the sign-in that takes the real app from its first screen to that workspace.
import { cryptoLib, newEntityId, sealWorkspaceMeta } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { generate } from "@velorn/shared/crypto/user-keys";
import { sealWorkspaceKey } from "../../web/src/crypto/workspace-keys.ts";
import { createInstallation, signUpThrough } from "../../web/src/test/dev-server.ts";
import type { DevServer } from "./devserver.ts";
import type { pageActions } from "./page-actions.ts";

export interface WorkbenchAccount {
  identity: { email: string; password: string };
  passphrase: string;
  workspaceId: string;
}

/** Needs the crypto library ready (`readyCrypto`). */
export async function seedWorkbenchAccount(server: DevServer, workspaceName: string): Promise<WorkbenchAccount> {
  const passphrase = "a long passphrase for the workbench";
  const node = createInstallation(server);
  const { identity, signedIn } = await signUpThrough(server, node);
  const { privateKey, recoveryWords: _words, ...setUp } = generate(signedIn.user.id, passphrase);
  privateKey.fill(0);
  await node.api.keys.setUp(setUp);
  const workspaceId = newEntityId();
  const workspaceKey = cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
  await node.api.workspaces.create({
    id: workspaceId,
    name: sealWorkspaceMeta(workspaceId, new MapKeyRing().set(workspaceId, 1, workspaceKey), { schemaVersion: 1, name: workspaceName, description: "" }),
    keyGrant: { keyVersion: 1, sealedKey: sealWorkspaceKey(workspaceKey, setUp.publicKey) },
  });
  return { identity, passphrase, workspaceId };
}

/** Signs in, unlocks and waits for the account's workspace. */
export async function signInToWorkbench(page: ReturnType<typeof pageActions>, account: WorkbenchAccount): Promise<void> {
  await page.route("#/sign-in");
  await page.type("signin-email", account.identity.email);
  await page.type("signin-password", account.identity.password);
  await page.click("signin-submit");
  await page.route("#/encryption/unlock");
  await page.type("unlock-passphrase", account.passphrase);
  await page.click("unlock-submit");
  await page.route(`#/w/${account.workspaceId}`);
  await page.shown("workbench");
}
