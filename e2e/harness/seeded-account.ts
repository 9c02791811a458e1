// An account made straight against the development server: a signed-up user with encryption set
// up under a passphrase and one workspace whose key is sealed for that user, so that the real app
// can sign in, unlock and read the workspace.
import { cryptoLib, newEntityId, sealWorkspaceMeta } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { generate } from "@velorn/shared/crypto/user-keys";
import { sealWorkspaceKey } from "../../web/src/crypto/workspace-keys.ts";
import { createInstallation, signUpThrough } from "../../web/src/test/dev-server.ts";
import type { DevServer } from "./devserver.ts";

export async function seedAccount(server: DevServer, passphrase: string, workspaceName: string) {
  const node = createInstallation(server);
  const { identity, signedIn } = await signUpThrough(server, node);
  const keys = generate(signedIn.user.id, passphrase);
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
