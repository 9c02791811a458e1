// An account made straight against the server, as the app would make it: encryption set up with a
// passphrase and one workspace whose key is sealed for the user; and the sign-in that reaches it.
import { cryptoLib, newEntityId, sealWorkspaceMeta } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { generate } from "@velorn/shared/crypto/user-keys";
import { sealWorkspaceKey } from "../../web/src/crypto/workspace-keys.ts";
import { createInstallation, signUpThrough } from "../../web/src/test/dev-server.ts";
import type { DevServer } from "./devserver.ts";
import type { pageActions } from "./page-actions.ts";

export async function seedAccount(server: DevServer, passphrase: string, workspaceName: string) {
  const node = createInstallation(server);
  const { identity, signedIn } = await signUpThrough(server, node);
  const { privateKey, recoveryWords: _words, ...keys } = generate(signedIn.user.id, passphrase);
  privateKey.fill(0);
  await node.api.keys.setUp(keys);
  const workspaceId = newEntityId();
  const workspaceKey = cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
  const keyRing = new MapKeyRing().set(workspaceId, 1, workspaceKey);
  await node.api.workspaces.create({
    id: workspaceId,
    name: sealWorkspaceMeta(workspaceId, keyRing, { schemaVersion: 1, name: workspaceName, description: "" }),
    keyGrant: { keyVersion: 1, sealedKey: sealWorkspaceKey(workspaceKey, keys.publicKey) },
  });
  return { identity, userId: signedIn.user.id, api: node.api, workspaceId, keyRing };
}

/** Signs in through the screens and unlocks with the passphrase, ending in the workspace. */
export async function signInToWorkspace(
  page: ReturnType<typeof pageActions>,
  identity: { email: string; password: string },
  passphrase: string,
  workspaceId: string,
): Promise<void> {
  await page.route("#/sign-in");
  await page.type("signin-email", identity.email);
  await page.type("signin-password", identity.password);
  await page.click("signin-submit");
  await page.route("#/encryption/unlock");
  await page.type("unlock-passphrase", passphrase);
  await page.click("unlock-submit");
  await page.route(`#/w/${workspaceId}`);
}
