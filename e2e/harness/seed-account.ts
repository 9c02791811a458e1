// Accounts made straight against the server, so that a flow starts where its subject begins: signed
// up, encryption set up and, when asked, a workspace whose key is sealed for the user.
import { cryptoLib, newEntityId, sealWorkspaceMeta } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { generate } from "@velorn/shared/crypto/user-keys";
import { sealWorkspaceKey } from "../../web/src/crypto/workspace-keys.ts";
import { createInstallation, signUpThrough, type ServerAt } from "../../web/src/test/dev-server.ts";

export interface SeedOptions {
  passphrase: string;
  /** The name of a workspace to create for the user; none when absent. */
  workspaceName?: string;
}

/** Needs the crypto library ready (`readyCrypto`). */
export async function seedAccount(server: ServerAt, { passphrase, workspaceName }: SeedOptions) {
  const node = createInstallation(server);
  const { identity, signedIn } = await signUpThrough(server, node);
  const { privateKey, recoveryWords: _words, ...setUp } = generate(signedIn.user.id, passphrase);
  privateKey.fill(0);
  await node.api.keys.setUp(setUp);
  if (workspaceName === undefined) return { identity, user: signedIn.user, workspaceId: null };
  const workspaceId = newEntityId();
  const workspaceKey = cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
  await node.api.workspaces.create({
    id: workspaceId,
    name: sealWorkspaceMeta(workspaceId, new MapKeyRing().set(workspaceId, 1, workspaceKey), { schemaVersion: 1, name: workspaceName, description: "" }),
    keyGrant: { keyVersion: 1, sealedKey: sealWorkspaceKey(workspaceKey, setUp.publicKey) },
  });
  return { identity, user: signedIn.user, workspaceId };
}
